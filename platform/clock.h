#pragma once
// The program's one clock: a process-relative monotonic millisecond count (shared by onset times of the
// analyzer, key and mouse claps and the sequencer) and the current date-time as days since 1899-12-30.
// Tests install a VirtualClock, whose time only moves when the test moves it (Sleep advances it).
#include <cstdint>

namespace kv {

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t NowUs() = 0;      // microseconds since the process started (monotonic)
    virtual double NowDateTime() = 0; // local date-time, days since 1899-12-30
    virtual void Sleep(int ms) = 0;   // waits (the virtual clock advances instead)
};

// The installed clock (the real one unless a test installed another).
Clock& CurrentClock();
// Installs clock (not owned; nullptr = the real clock) and returns the one installed before.
Clock* InstallClock(Clock* clock);

// The CLOCK_MONOTONIC time in microseconds at which the real clock's NowUs() is 0, so that code
// reading CLOCK_MONOTONIC itself (the analyzer library) can give times on the same scale.
int64_t MonotonicEpochUs();

// Milliseconds since the process started.
inline int64_t NowMs() { return CurrentClock().NowUs() / 1000; }
inline int64_t NowUs() { return CurrentClock().NowUs(); }
// The current local date-time as days since 1899-12-30 (Now of the original runtime).
inline double NowDateTime() { return CurrentClock().NowDateTime(); }
inline void SleepMs(int ms) { CurrentClock().Sleep(ms); }

// The real clock: steady clock since process start, local wall time.
class RealClock : public Clock {
public:
    int64_t NowUs() override;
    double NowDateTime() override;
    void Sleep(int ms) override;
};

// A clock for tests. Installs itself for its lifetime and restores the previous clock.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(double dateTime = 45000.5); // 2023-03-15 12:00
    ~VirtualClock() override;
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    int64_t NowUs() override { return us_; }
    double NowDateTime() override { return dateTime_ + us_ / 86400e6; }
    void Sleep(int ms) override
    {
        if (ms > 0)
            Advance(ms);
        ++sleeps_;
    }

    void Advance(int64_t ms) { us_ += ms * 1000; }
    void AdvanceUs(int64_t us) { us_ += us; }
    void SetDateTime(double days) { dateTime_ = days - us_ / 86400e6; }
    int sleeps() const { return sleeps_; }

private:
    int64_t us_ = 0;
    double dateTime_;
    int sleeps_ = 0;
    Clock* previous_;
};

} // namespace kv
