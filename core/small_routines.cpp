/*
 * Turns numbers and durations given as fractions of a day into clock-style text, falling back to
 * bare digits when the seconds-only language text cannot be formatted.
 */
#include "core/small_routines.h"

#include "core/texts_fallback.h"
#include "platform/runtime.h"

#include <cmath>

namespace kv {

std::string TwoDigitText(uint16_t n)
{
    std::string s = std::to_string(n);
    return s.size() < 2 ? "0" + s : s;
}

std::string TimeSeparator() { return ":"; }

std::string DurationToText(double time, bool shortForm, bool withSeconds)
{
    if (!std::isfinite(time) || time < 0)
        time = 0;
    // Whole milliseconds first, so 75 s stored as a fraction of a day does not come out as 74.999 s.
    int64_t ms = static_cast<int64_t>(std::llround(time * 86400000.0));
    // Example: 0.00087 days is 75168 ms, so 75 s, 0 hours, 1 minute and 15 seconds, which with
    // withSeconds gives "0:01:15".
    int64_t secs = ms / 1000;
    int64_t hours = secs / 3600;
    int minutes = static_cast<int>(secs / 60 % 60);
    int seconds = static_cast<int>(secs % 60);
    if (shortForm && hours == 0 && minutes == 0) {
        try {
            return Format(CoreText(4528), {seconds});
        } catch (const FormatError&) {
            return std::to_string(seconds);
        }
    }
    std::string text = std::to_string(hours) + TimeSeparator() + TwoDigitText(static_cast<uint16_t>(minutes));
    if (withSeconds)
        text += TimeSeparator() + TwoDigitText(static_cast<uint16_t>(seconds));
    return text;
}

} // namespace kv
