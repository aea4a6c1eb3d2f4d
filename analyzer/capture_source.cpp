/*
 * Bridges a capture source to the sample ring: captured samples are split into timed blocks,
 * pushed without locking, and the capture thread is woken so it can drain them.
 */
#include "capture_source.h"

#include "pitch_detector.h"

#include <algorithm>

namespace kv::tonescan {

int PushCaptured(const SourceLink& link, const int16_t* samples, int64_t frames, int64_t firstNs)
{
    const uint32_t epoch = link.epoch->load(std::memory_order_acquire);
    int refused = 0;
    int64_t done = 0;
    while (done < frames) {
        const auto count = static_cast<int32_t>(std::min<int64_t>(frames - done, SampleBlock::MaxSamples));
        // Each block's time is the first sample's time plus the samples before it.
        const int64_t timeNs = firstNs + done * 1000000000 / SampleRate;
        if (!link.ring->Push(samples + done, count, timeNs, epoch))
            ++refused;
        done += count;
    }
    // One post per call wakes the capture thread for all blocks pushed.
    if (link.wake)
        sem_post(link.wake);
    return refused;
}

} // namespace kv::tonescan
