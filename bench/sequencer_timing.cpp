// Timing of the sequencer's own thread: 2,000 MIDI events at tempo 240 go to an output that notes
// when each arrives; the lateness against each event's scheduled time is reported (median, p99,
// maximum), first on the machine as it is, then with every core kept busy by compiler-like work
// (processes that allocate, touch memory and spin, one per core, as a parallel build does).
// Usage: bench_sequencer_timing [rounds]
#include "platform/sequencer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class TStampingOutput : public kv::IMidiOutput {
public:
    void ShortMsg(uint32_t) override { arrivals.push_back(kv::SeqClockNowNs()); }
    std::vector<int64_t> arrivals;
};

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// One process per core that keeps allocating, touching and freeing memory: a stand-in for a
// parallel build.
std::vector<pid_t> StartLoad()
{
    std::vector<pid_t> pids;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
        pid_t pid = ::fork();
        if (pid == 0) {
            for (;;) {
                std::vector<char> block(size_t(8) << 20);
                for (size_t k = 0; k < block.size(); k += 64)
                    block[k] = char(k);
            }
        }
        pids.push_back(pid);
    }
    return pids;
}

void StopLoad(const std::vector<pid_t>& pids)
{
    for (pid_t pid : pids)
        ::kill(pid, SIGKILL);
    for (pid_t pid : pids)
        ::waitpid(pid, nullptr, 0);
}

int Measure(const char* label, int rounds)
{
    const int events = 2000, tempo = 240;
    // Waits between events cycle through a few lengths (in ticks), some events come together.
    const int waits[] = {8, 0, 16, 4, 0, 12, 8, 24};
    for (int round = 0; round < rounds; ++round) {
        kv::TSequencer seq(kv::TSequencer::RealTime);
        TStampingOutput out;
        out.arrivals.reserve(events);
        seq.SeqSetOutput(&out);
        seq.SeqSetTempo(tempo);
        std::vector<int64_t> offsetNs; // scheduled time of each event from the start
        int64_t at = 0;
        for (int i = 0; i < events; ++i) {
            seq.SeqAddEvent(1, kv::ShortMessage(0x90, uint8_t(40 + i % 40), 100), 0, kv::SeqKindMidi);
            offsetNs.push_back(at);
            const int w = waits[i % 8];
            seq.SeqAddEvent(1, uint32_t(w), 0, kv::SeqKindWait);
            at += int64_t(w) * 90000000 / tempo;
        }
        seq.SeqStart();
        const int64_t start = seq.PlaybackStartNs();
        std::this_thread::sleep_for(std::chrono::nanoseconds(at) + std::chrono::milliseconds(200));
        seq.SeqStop();
        seq.SeqSetOutput(nullptr);
        if (out.arrivals.size() != size_t(events)) {
            std::printf("error: %zu of %d events arrived\n", out.arrivals.size(), events);
            return 1;
        }
        std::vector<double> lateUs;
        for (int i = 0; i < events; ++i)
            lateUs.push_back(double(out.arrivals[size_t(i)] - (start + offsetNs[size_t(i)])) / 1000.0);
        std::printf("%s, round %d: real-time priority %s; lateness median %.1f us, p99 %.1f us, max %.1f us\n", label,
                    round + 1, seq.RealTimePriority() ? "granted" : "NOT granted", Percentile(lateUs, 0.5),
                    Percentile(lateUs, 0.99), *std::max_element(lateUs.begin(), lateUs.end()));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::printf("sequencer timing: 2000 events at tempo 240, %d rounds each\n", rounds);
    if (Measure("as the machine is", rounds) != 0)
        return 1;
    const std::vector<pid_t> load = StartLoad();
    std::printf("%zu busy processes started\n", load.size());
    const int rc = Measure("every core busy", rounds);
    StopLoad(load);
    return rc;
}
