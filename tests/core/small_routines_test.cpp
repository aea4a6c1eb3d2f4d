/*
 * Checks the small integer and text helpers: IntMax and IntMin across the full signed range, zero
 * padding in TwoDigitText, and DurationToText. The wording DurationToText uses for short durations
 * comes from a replaceable core text source, which the duration test installs and then restores.
 */
#include "core/small_routines.h"

#include "core/texts_fallback.h"

#include <gtest/gtest.h>

#include <climits>

namespace kv {
namespace {

TEST(SmallRoutines, MinMaxAndTwoDigits)
{
    EXPECT_EQ(IntMax(-3, 2), 2);
    EXPECT_EQ(IntMin(-3, 2), -3);
    EXPECT_EQ(IntMax(INT32_MIN, INT32_MAX), INT32_MAX);
    EXPECT_EQ(TwoDigitText(0), "00");
    EXPECT_EQ(TwoDigitText(7), "07");
    EXPECT_EQ(TwoDigitText(42), "42");
    EXPECT_EQ(TwoDigitText(123), "123");
}

TEST(SmallRoutines, DurationToText)
{
    // Durations are fractions of a day, so sec is one second. The installed source answers only
    // one text id and gives an empty text for every other id. The source it replaces is kept so
    // the test can put it back at the end.
    auto previous = SetCoreTextSource([](int id) { return id == 4528 ? std::string("%d seconds") : std::string(); });
    const double sec = 1.0 / 86400.0;
    // With the second argument true, a duration under a minute uses the language text. At 75
    // seconds the clock form is used instead, and it drops the 15 seconds unless the third
    // argument is true.
    EXPECT_EQ(DurationToText(45 * sec, true, false), "45 seconds");
    EXPECT_EQ(DurationToText(75 * sec, true, false), "0:01");
    EXPECT_EQ(DurationToText(75 * sec, true, true), "0:01:15");
    EXPECT_EQ(DurationToText(45 * sec, false, true), "0:00:45");
    EXPECT_EQ(DurationToText((3 * 3600 + 5 * 60 + 9) * sec, false, true), "3:05:09");
    EXPECT_EQ(DurationToText(26 * 3600 * sec, false, false), "26:00"); // more than a day
    EXPECT_EQ(DurationToText(-1, true, false), "0 seconds");
    // A language text that does not fit its argument still gives the number.
    SetCoreTextSource([](int id) { return id == 4528 ? std::string("%s s") : std::string(); });
    EXPECT_EQ(DurationToText(45 * sec, true, false), "45");
    SetCoreTextSource(previous);
}

} // namespace
} // namespace kv
