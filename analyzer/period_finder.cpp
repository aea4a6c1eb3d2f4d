#include "period_finder.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kv::tonescan {

namespace {

constexpr int SamplesPerSecond = 11025;

} // namespace

int PeriodFinder::MaxLag() { return static_cast<int>(std::ceil(SamplesPerSecond / LowestPitchHz)); }

void PeriodFinder::Compute(const double* samples, int length)
{
    const int lags = MaxLag() + 2;
    nsdf_.assign(lags, 0.0);
    length = std::clamp(length, lags, PeriodWindow);
    // Twice the window (zero-padded), a power of two: no lag wraps around.
    int workBits = 1;
    while ((1 << workBits) < 2 * length)
        ++workBits;
    const int workSize = 1 << workBits;

    double mean = 0.0;
    for (int i = 0; i < length; ++i)
        mean += samples[i];
    mean /= length;
    double energy = 0.0;
    for (int i = 0; i < length; ++i) {
        centred_[i] = samples[i] - mean;
        energy += centred_[i] * centred_[i];
    }
    if (!(energy > 0.0))
        return;

    // Autocorrelation: the transform of the zero-padded window, its power, and the power transformed
    // again. The power is real and even, so the direction of the second transform does not matter.
    std::fill(work_.begin(), work_.begin() + workSize, Complex{});
    for (int i = 0; i < length; ++i)
        work_[ReverseBits(i, workBits)] = {centred_[i], 0.0};
    Fft(work_.data(), workSize);
    for (int i = 0; i < workSize; ++i)
        work_[i] = {work_[i].re * work_[i].re + work_[i].im * work_[i].im, 0.0};
    for (int i = 0; i < workSize; ++i) {
        const int j = static_cast<int>(ReverseBits(i, workBits));
        if (i < j)
            std::swap(work_[i], work_[j]);
    }
    Fft(work_.data(), workSize);

    double m = 2.0 * energy;
    for (int lag = 0; lag < lags; ++lag) {
        if (lag > 0)
            m -= centred_[lag - 1] * centred_[lag - 1] + centred_[length - lag] * centred_[length - lag];
        const double r = work_[lag].re / workSize;
        nsdf_[lag] = m > energy * 1e-9 ? 2.0 * r / m : 0.0;
    }
}

PeriodEstimate PeriodFinder::Estimate(double minimumClarity) const
{
    PeriodEstimate estimate;
    const int maxLag = MaxLag();
    if (static_cast<int>(nsdf_.size()) < maxLag + 2)
        return estimate;
    const auto& n = nsdf_;

    // Past the lobe at lag 0, collect the highest point of each positive lobe.
    std::vector<int> keys;
    int lag = 1;
    while (lag <= maxLag && n[lag] > 0.0)
        ++lag;
    while (lag <= maxLag) {
        while (lag <= maxLag && n[lag] <= 0.0)
            ++lag;
        if (lag > maxLag)
            break;
        int best = lag;
        while (lag <= maxLag && n[lag] > 0.0) {
            if (n[lag] > n[best])
                best = lag;
            ++lag;
        }
        if (best < maxLag) // a lobe cut off by the end of the range may peak beyond it
            keys.push_back(best);
    }
    if (keys.empty())
        return estimate;

    double highest = 0.0;
    for (int k : keys)
        highest = std::max(highest, n[k]);
    const int chosen = *std::find_if(keys.begin(), keys.end(),
                                     [&](int k) { return n[k] >= KeyMaximumShare * highest; });

    // A parabola through the maximum and its neighbours.
    const double a = n[chosen - 1], b = n[chosen], c = n[chosen + 1];
    const double curvature = a - 2.0 * b + c;
    const double shift = curvature < 0.0 ? std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5) : 0.0;
    estimate.period = chosen + shift;
    estimate.clarity = std::min(1.0, b - 0.25 * (a - c) * shift);
    estimate.found = estimate.clarity >= minimumClarity;
    return estimate;
}

} // namespace kv::tonescan
