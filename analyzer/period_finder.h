// The period of a tone in the time domain: the normalised square difference function (McLeod's
// method) of the newest 2,048 samples, computed through an autocorrelation by zero-padded FFT.
#pragma once

#include "fft.h"

#include <array>
#include <vector>

namespace kv::tonescan {

inline constexpr int PeriodWindow = 2048;      // samples looked at
inline constexpr double LowestPitchHz = 60.0;  // below B1; the tuner names notes from C2 up
inline constexpr double KeyMaximumShare = 0.9; // of the highest key maximum
inline constexpr double MinimumClarity = 0.6;

struct PeriodEstimate {
    bool found = false;
    double period = 0.0;  // samples, refined between lags
    double clarity = 0.0; // the function's value at the chosen maximum, 0..1
};

class PeriodFinder {
public:
    // The function n(τ) = 2·r(τ) / m(τ) for lags 0..MaxLag() + 1 of the window's `length` samples
    // (their mean removed; at most PeriodWindow), r the autocorrelation and m the sum of the squares
    // of both overlapping parts.
    void Compute(const double* samples, int length = PeriodWindow);
    const std::vector<double>& Nsdf() const { return nsdf_; }

    // The first key maximum at or above 0.9 of the highest one. A key maximum is the highest point
    // between a rise through zero and the next fall through zero; the lobe at lag 0 does not count.
    // Not found when there is none, or when its clarity is below `minimumClarity`.
    PeriodEstimate Estimate(double minimumClarity = MinimumClarity) const;

    static int MaxLag();

private:
    std::vector<double> nsdf_;
    std::array<Complex, 2 * PeriodWindow> work_{};
    std::array<double, PeriodWindow> centred_{};
};

} // namespace kv::tonescan
