// Radix-2 FFT used by pitch detection (2,048 and 4,096 points) and onset detection (64 points).
#pragma once

#include <cstdint>

namespace kv::tonescan {

struct Complex {
    double re = 0.0;
    double im = 0.0;
};

// The index with its lowest `bits` bits in reverse order (the higher bits are dropped).
uint32_t ReverseBits(uint32_t index, int bits);

// In-place FFT of `length` (a power of two) points whose input was written at bit-reversed positions.
// The twiddle factor advances by e^(+2πi/len) through the recurrence w ← w − (α·w − i·β·w) with
// α = 2·sin²(π/len) and β = sin(2π/len).
void Fft(Complex* data, int length);

// magnitudes[k] = |data[k]| for k = 0..length/2.
void Magnitudes(const Complex* data, int length, double* magnitudes);

} // namespace kv::tonescan
