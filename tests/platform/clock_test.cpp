/*
 * Checks the clock layer: the real millisecond and microsecond clocks, local date-time readings
 * against the C library, and a VirtualClock. While in scope, the VirtualClock replaces real time
 * and moves only on SleepMs, Advance, AdvanceUs or SetDateTime.
 */
#include "platform/clock.h"

#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

namespace kv {
namespace {

TEST(Clock, RealClockIsMonotonicAndGivesTodaysDate)
{
    int64_t a = NowMs();
    SleepMs(5);
    int64_t b = NowMs();
    // Only 4 of the 5 milliseconds are required, which leaves room for rounding in the readings.
    EXPECT_GE(b - a, 4);
    EXPECT_GE(a, 0);
    double now = NowDateTime();
    DateParts p = DecodeDateTime(now);
    EXPECT_GE(p.year, 2024);
    time_t t = time(nullptr);
    tm tm{};
    localtime_r(&t, &tm);
    EXPECT_EQ(p.day, tm.tm_mday);
    // Each reading gives the local time of the moment it was taken.
    for (int i = 0; i < 3; ++i) {
        const time_t before = time(nullptr);
        const DateParts read = DecodeDateTime(NowDateTime());
        const time_t after = time(nullptr);
        bool matched = false;
        // Every second between the readings taken before and after is tried, so a tick-over during
        // the read still matches. A leap second of 60 compares as 59.
        for (time_t at = before; at <= after; ++at) {
            localtime_r(&at, &tm);
            matched = matched
                || (read.year == tm.tm_year + 1900 && read.month == tm.tm_mon + 1 && read.day == tm.tm_mday
                    && read.hour == tm.tm_hour && read.minute == tm.tm_min && read.second == std::min(tm.tm_sec, 59));
        }
        EXPECT_TRUE(matched) << read.hour << ":" << read.minute << ":" << read.second;
        SleepMs(600); // three readings span more than a second
    }
}

TEST(Clock, MonotonicEpochPutsRawMonotonicTimesOnTheSameScale)
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // This is raw monotonic time in microseconds. Once the epoch is taken off, it must match NowUs
    // within 5 ms.
    int64_t raw = int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    int64_t ours = NowUs();
    EXPECT_NEAR(static_cast<double>(raw - MonotonicEpochUs()), static_cast<double>(ours), 5000.0);
}

TEST(Clock, VirtualClockMovesOnlyWhenTold)
{
    {
        // The start is half a day after the encoded date, which is noon.
        VirtualClock clock(EncodeDate(2025, 6, 1) + 0.5);
        // The virtual clock starts at zero elapsed time.
        EXPECT_EQ(NowMs(), 0);
        SleepMs(200); // no real wait
        EXPECT_EQ(NowMs(), 200);
        clock.AdvanceUs(1500);
        EXPECT_EQ(NowUs(), 201500);
        EXPECT_EQ(clock.sleeps(), 1);
        // By now 201.5 ms have passed, so this advance ends 0.5 ms past twelve hours, just after
        // midnight of the next day.
        clock.Advance(12 * 3600 * 1000 - 201); // to midnight, give or take a microsecond
        DateParts p = DecodeDateTime(NowDateTime());
        EXPECT_EQ(p.day, 2);
        EXPECT_EQ(p.hour, 0);
        clock.SetDateTime(EncodeDate(2030, 1, 1));
        EXPECT_EQ(DecodeDateTime(NowDateTime()).year, 2030);
    }
    // The real clock is back.
    EXPECT_LT(NowMs(), 12LL * 3600 * 1000);
    EXPECT_GE(DecodeDateTime(NowDateTime()).year, 2024);
}

} // namespace
} // namespace kv
