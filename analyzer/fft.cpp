/*
 * Provides the iterative radix-2 FFT used by pitch and onset detection. Callers place input at
 * bit-reversed positions with ReverseBits, run Fft in place, then take magnitudes of the first
 * half of the spectrum.
 */
#include "fft.h"

#include <cmath>
#include <numbers>

namespace kv::tonescan {

uint32_t ReverseBits(uint32_t index, int bits)
{
    uint32_t result = 0;
    for (int i = 0; i < bits; ++i) {
        // Moves the lowest bit of index into result each round. With 3 bits, 6 (110) becomes 3
        // (011).
        result = (result << 1) | (index & 1u);
        index >>= 1;
    }
    return result;
}

void Fft(Complex* data, int length)
{
    // Stage sizes double from 2 up to length, merging pairs of transforms of half size.
    for (int len = 2; len <= length; len *= 2) {
        const int half = len / 2;
        const double s = std::sin(std::numbers::pi / len);
        const double alpha = 2.0 * s * s;
        const double beta = std::sin(2.0 * std::numbers::pi / len);
        double wr = 1.0;
        double wi = 0.0;
        for (int m = 0; m < half; ++m) {
            // Applies one twiddle factor to the matching butterfly in every group of this stage
            // before advancing it.
            for (int j = m; j < length; j += len) {
                Complex& a = data[j];
                Complex& b = data[j + half];
                const double tr = wr * b.re - wi * b.im;
                const double ti = wr * b.im + wi * b.re;
                b.re = a.re - tr;
                b.im = a.im - ti;
                a.re += tr;
                a.im += ti;
            }
            // w ← w − (α·w − i·β·w)
            const double nr = wr - (alpha * wr + beta * wi);
            const double ni = wi - (alpha * wi - beta * wr);
            wr = nr;
            wi = ni;
        }
    }
}

void Magnitudes(const Complex* data, int length, double* magnitudes)
{
    // Writes length/2 + 1 values, from zero up to the Nyquist bin.
    for (int k = 0; k <= length / 2; ++k)
        magnitudes[k] = std::sqrt(data[k].re * data[k].re + data[k].im * data[k].im);
}

} // namespace kv::tonescan
