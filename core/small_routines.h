#pragma once
// Small routines used across the program.
#include <cstdint>
#include <string>

namespace kv {

inline int32_t IntMax(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t IntMin(int32_t a, int32_t b) { return a < b ? a : b; }

// Decimal text of n with a leading "0" when shorter than two characters (7 -> "07", 123 -> "123").
std::string TwoDigitText(uint16_t n);

// The separator between hours, minutes and seconds.
std::string TimeSeparator();

// A duration in days as text. shortForm with no hours and minutes: the seconds-only form (language
// text 4528, one %d). Otherwise hours + separator + two-digit minutes (+ separator + two-digit seconds
// with withSeconds). Hours are not limited to a day.
std::string DurationToText(double time, bool shortForm, bool withSeconds);

} // namespace kv
