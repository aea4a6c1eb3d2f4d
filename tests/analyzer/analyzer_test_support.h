// Shared helpers of the analyzer tests: message recording and synthetic signals.
#pragma once

#include "include/tonescan.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace kv::tonescan::testing {

// One message as the callback got it, with its caption and text copied into owned strings.
struct RecordedMessage {
    uint32_t message = 0;
    int32_t wparam = 0;
    int64_t lparam = 0;
    int64_t timeMs = 0;
    std::string caption;
    std::string text;
};

struct Recorder {
    std::vector<RecordedMessage> messages;

    static void Callback(void* context, const tonescan_message* m)
    {
        // The context is the Recorder passed with the callback; a null caption or text is stored
        // as an empty string.
        static_cast<Recorder*>(context)->messages.push_back(
            {m->message, m->wparam, m->lparam, m->time_ms, m->caption ? m->caption : "", m->text ? m->text : ""});
    }

    // Messages of one kind in arrival order; a negative wparam (the default) matches any wparam.
    std::vector<RecordedMessage> Of(uint32_t message, int32_t wparam = -1) const
    {
        std::vector<RecordedMessage> result;
        for (const auto& m : messages)
            if (m.message == message && (wparam < 0 || m.wparam == wparam))
                result.push_back(m);
        return result;
    }
};

// A tone of frequency f with harmonics 2..4 at the given amplitudes relative to the fundamental.
inline std::vector<int16_t> HarmonicTone(double f, int samples, double amplitude, const std::vector<double>& harmonics,
                                         int64_t firstSample = 0)
{
    std::vector<int16_t> out(samples);
    for (int i = 0; i < samples; ++i) {
        // Time runs from firstSample at 11,025 Hz, so a tone made in pieces keeps its phase across
        // them.
        const double t = static_cast<double>(firstSample + i) / 11025.0;
        double x = std::sin(2.0 * std::numbers::pi * f * t);
        for (size_t k = 0; k < harmonics.size(); ++k)
            x += harmonics[k] * std::sin(2.0 * std::numbers::pi * f * (k + 2) * t);
        // Not clamped: amplitude times one plus the harmonics must stay within int16, e.g. 8000 ×
        // (1 + 0.5 + 0.3 + 0.2) = 16,000.
        out[i] = static_cast<int16_t>(std::lround(amplitude * x));
    }
    return out;
}

// Multiplies before dividing and truncates: 512 samples give 46,439,909 ns.
inline int64_t SamplesToNs(int64_t samples) { return samples * 1000000000 / 11025; }

} // namespace kv::tonescan::testing
