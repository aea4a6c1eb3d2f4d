/*
 * Detects onsets and reports the input level in rhythm mode: each 128-sample buffer is split into
 * two halves, and each half's band level feeds a 16-entry ring, the meter's running sum and the
 * running minimum, against which quiet halves are counted and onsets judged. Start must precede a
 * capture.
 */
#include "onset_detector.h"

#include "pitch_detector.h"

#include <algorithm>
#include <cmath>

namespace kv::tonescan {

void OnsetDetector::Start()
{
    ringIndex_ = 0;
    // 65,535 lets the first loud half after a start count as an onset without quiet halves before
    // it.
    minimum_ = 65535;
    quiet_ = 65535;
}

void OnsetDetector::Reset()
{
    Start();
    levelSum_ = 0;
    ring_ = {};
}

uint32_t OnsetDetector::HalfBufferLevel(const int16_t* samples)
{
    for (int i = 0; i < 64; ++i)
        fft_[ReverseBits(i, 6)] = {static_cast<double>(samples[i]), 0.0};
    Fft(fft_.data(), 64);
    Magnitudes(fft_.data(), 64, magnitudes_.data());
    double sum = 0.0;
    for (int k = 5; k <= 30; ++k)
        sum += magnitudes_[k];
    const auto rounded = static_cast<uint32_t>(static_cast<uint64_t>(RoundHalfEven(sum)));
    return rounded >> 14;
}

void OnsetDetector::AnalyseRhythmBuffer(int r, const int16_t* samples, int64_t bufferEndMs, int32_t onsetThreshold,
                                        bool testMode, Outbox& out)
{
    const int64_t o = onsetThreshold;
    for (int h = 0; h < 2; ++h) {
        const uint32_t level = HalfBufferLevel(samples + 64 * h);
        ring_[ringIndex_].level = level;
        levelSum_ += level;
        if (testMode)
            out.Post(CM_ClapDetected, 999, level, bufferEndMs);
        if (r % 8 == 0 && h == 0) {
            // The sum covers the 16 halves since the last report, and the floor of 26 keeps log2
            // finite; a sum of 1,024 reports 12·10 − 55 = 65.
            const uint32_t sum = std::max<uint32_t>(levelSum_, 26);
            const int64_t report = std::clamp<int64_t>(RoundHalfEven(12.0 * std::log2(sum) - 55.0), 0, 100);
            out.Post(CM_LevelMeter, 0, report, bufferEndMs);
            levelSum_ = 0;
        }
        minimum_ = std::min(minimum_, level);
        // With a threshold of 23, quiet means within minimum + 13 (23 / 2 truncates to 11).
        if (static_cast<int64_t>(level) < static_cast<int64_t>(minimum_) + 2 + o / 2)
            ++quiet_;
        if (quiet_ > 1 && static_cast<int64_t>(level) > static_cast<int64_t>(minimum_) + o) {
            const int64_t t = bufferEndMs;
            ring_[ringIndex_].time = t;
            out.Post(CM_ClapDetected, 1000, t - 8 + 5 * h, bufferEndMs);
            // Zeroing the counter blocks another onset until two quiet halves have passed.
            quiet_ = 0;
        }
        ringIndex_ = (ringIndex_ + 1) % 16;
    }
}

} // namespace kv::tonescan
