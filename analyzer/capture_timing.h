// Capture times of the samples an audio stream delivers, on the monotonic clock.
//
// The stream's own report (callback time less the time since capture) jitters with the scheduling of
// the audio thread, and when callbacks arrive late in a burst it may be late too. Samples are
// contiguous, so the time of sample n is t0 + n / rate; t0 is the earliest report seen, less the
// samples before it, over a window of 2.5 to 5 seconds (late reports never win a minimum, and the
// window follows the slow drift between the audio clock and the monotonic clock). A lost stretch of
// samples (an overflow) starts afresh. Plain arithmetic: safe on the real-time audio thread.
#pragma once

#include <cstdint>
#include <limits>

namespace kv::tonescan {

class CaptureTiming {
public:
    static constexpr int64_t WindowNs = 2'500'000'000;

    explicit CaptureTiming(int rate)
        : rate_(rate)
    { }

    // Forget the past (a new capture period, or samples were lost).
    void Restart() { restart_ = true; }

    // Time of the first of `frames` samples delivered at `nowNs`, the stream saying the first one was
    // captured `lagNs` before now.
    int64_t FirstSampleNs(int64_t nowNs, int64_t lagNs, int64_t frames)
    {
        if (restart_) {
            restart_ = false;
            position_ = 0;
            current_ = previous_ = Never;
            windowStart_ = nowNs;
        }
        if (nowNs - windowStart_ > WindowNs) {
            previous_ = current_;
            current_ = Never;
            windowStart_ = nowNs;
        }
        const int64_t candidate = nowNs - lagNs - Offset(position_);
        if (candidate < current_)
            current_ = candidate;
        const int64_t origin = current_ < previous_ ? current_ : previous_;
        const int64_t first = origin + Offset(position_);
        position_ += frames;
        return first;
    }

private:
    static constexpr int64_t Never = std::numeric_limits<int64_t>::max();
    int64_t Offset(int64_t samples) const { return samples * 1'000'000'000 / rate_; }

    int rate_;
    bool restart_ = true;
    int64_t position_ = 0;
    int64_t current_ = Never;
    int64_t previous_ = Never;
    int64_t windowStart_ = 0;
};

} // namespace kv::tonescan
