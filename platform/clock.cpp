/*
 * Supplies the program's time through one replaceable clock. CurrentClock returns the installed
 * clock, or the real one while none is installed; a VirtualClock installs itself for its lifetime
 * and puts back whatever was installed before. The real clock counts microseconds from a
 * steady-clock reading taken at static initialisation, and builds local wall time through
 * EncodeDateTime.
 */
#include "platform/clock.h"

#include "platform/runtime.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace kv {

namespace {
const std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();
RealClock g_real;
std::atomic<Clock*> g_clock{nullptr};
} // namespace

int64_t RealClock::NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - g_start).count();
}

double RealClock::NowDateTime()
{
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    // Milliseconds within the current second; the guard below sets a negative remainder, from a
    // time before the epoch, to 0.
    int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()
                              % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    DateParts p;
    p.year = tm.tm_year + 1900;
    p.month = tm.tm_mon + 1;
    p.day = tm.tm_mday;
    p.hour = tm.tm_hour;
    p.minute = tm.tm_min;
    p.second = tm.tm_sec > 59 ? 59 : tm.tm_sec; // leap second
    p.msec = ms < 0 ? 0 : ms;
    return EncodeDateTime(p);
}

void RealClock::Sleep(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t MonotonicEpochUs()
{
    // steady_clock is CLOCK_MONOTONIC on Linux.
    return std::chrono::duration_cast<std::chrono::microseconds>(g_start.time_since_epoch()).count();
}

Clock& CurrentClock()
{
    Clock* c = g_clock.load();
    return c ? *c : g_real;
}

Clock* InstallClock(Clock* clock) { return g_clock.exchange(clock); }

// Nested virtual clocks restore the right clock only when they are destroyed in the reverse order
// of their creation.
VirtualClock::VirtualClock(double dateTime)
    : dateTime_(dateTime)
    , previous_(InstallClock(this))
{ }

VirtualClock::~VirtualClock() { InstallClock(previous_); }

} // namespace kv
