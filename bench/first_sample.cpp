// The delay from a sound's event to its first sample at the program's audio output (a sound card,
// else the null sink): after the output has rested and while it runs, the median and the largest of
// 20 each. The sound card's own output latency (printed when there is one) comes on top of it.
// Target: the first sound after rest no later than one running at its block size's pace, within
// 10 ms of it.
#include "platform/audio_output.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A sound whose first sample is timed from its event.
class Probe : public kv::IAudioSource {
public:
    explicit Probe(kv::TAudioOutput& out)
        : out_(out)
    {
        out_.AddSource(this);
    }
    ~Probe() override { out_.RemoveSource(this); }
    // The event: the sound is to start now. Returns the delay to its first sample in ms.
    double Sound()
    {
        first_.store(0);
        start_ = Clock::now();
        pending_.store(true);
        out_.Wake();
        while (first_.load() == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        return double(first_.load() - start_.time_since_epoch().count()) / 1e6;
    }
    void Render(float* out, int frames) noexcept override
    {
        std::memset(out, 0, sizeof(float) * 2 * size_t(frames));
        if (pending_.exchange(false))
            first_.store(Clock::now().time_since_epoch().count());
    }
    bool Sounding() const noexcept override { return pending_.load(); }

private:
    kv::TAudioOutput& out_;
    Clock::time_point start_;
    std::atomic<bool> pending_{false};
    std::atomic<int64_t> first_{0};
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main()
{
    kv::TAudioOutput output;
    std::printf("sound output: %s\n",
                output.IsNullSink() ? "null sink (no sound device)" : output.DeviceName().c_str());
    Probe probe(output);
    std::vector<double> rested, running;
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kv::TAudioOutput::RestAfterMs + 300));
        rested.push_back(probe.Sound());
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        running.push_back(probe.Sound());
    }
    const double r = Median(rested), g = Median(running);
    std::printf("event to first sample after rest: %.2f ms (median; the largest %.2f ms)\n", r,
                *std::max_element(rested.begin(), rested.end()));
    std::printf("event to first sample while running: %.2f ms (median; the largest %.2f ms)\n", g,
                *std::max_element(running.begin(), running.end()));
    const bool ok = r <= g + 10;
    std::printf("%s (the machine's load counts in these figures)\n", ok ? "within the target" : "OUTSIDE THE TARGET");
    return ok ? 0 : 1;
}
