// Onset and level detection of rhythm mode: the energy of each half-buffer (64 samples) in the band
// of about 860 Hz to 5.2 kHz, compared with the quietest level heard.
#pragma once

#include "fft.h"
#include "messages.h"

#include <array>
#include <cstdint>

namespace kv::tonescan {

inline constexpr int RhythmBufferSamples = 128;
inline constexpr int RhythmBufferCount = 16;

class OnsetDetector {
public:
    // Capture start: minimum and quiet counter at 65,535, level ring index 0.
    void Start();
    // Library start: also clears the level sum.
    void Reset();

    // Analyses rhythm buffer `r` (128 samples). `bufferEndMs` is the time at which the buffer was full
    // on the library's clock; onsets are reported 8 ms (first half) or 3 ms (second half) before it.
    void AnalyseRhythmBuffer(int r, const int16_t* samples, int64_t bufferEndMs, int32_t onsetThreshold, bool testMode,
                             Outbox& out);

    // Level of 64 samples: the rounded sum of the magnitudes of bins 5..30, shifted right by 14 bits.
    uint32_t HalfBufferLevel(const int16_t* samples);

    uint32_t Minimum() const { return minimum_; }
    uint32_t QuietCounter() const { return quiet_; }

    struct RingEntry {
        uint32_t level = 0;
        int64_t time = 0;
    };
    const std::array<RingEntry, 16>& LevelRing() const { return ring_; }

private:
    std::array<RingEntry, 16> ring_{};
    int ringIndex_ = 0;
    uint32_t minimum_ = 65535;
    uint32_t quiet_ = 65535;
    uint32_t levelSum_ = 0;

    // Work area of rhythm mode, used only by the capture thread.
    std::array<Complex, 64> fft_{};
    std::array<double, 33> magnitudes_{};
};

} // namespace kv::tonescan
