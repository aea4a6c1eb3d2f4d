/*
 * Estimates the processor clock in MHz by counting time-stamp counter cycles across a 40 ms sleep.
 * Where no counter exists or it did not advance, the steady clock's nanosecond span is used
 * instead. RaisedPriority wraps only the timed block, so the process and thread priority are
 * restored before the count is converted.
 */
#include "engine/processor_speed.h"

#include <cerrno>
#include <chrono>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define KV_HAVE_RDTSC 1
#endif

namespace kv {

namespace {

uint64_t SteadyTicks()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

uint64_t CycleCounter()
{
#ifdef KV_HAVE_RDTSC
    return __rdtsc();
#else
    return SteadyTicks();
#endif
}

// Raises the process and the calling thread to the highest priority the system grants, and puts
// both back when it goes out of scope.
class RaisedPriority {
public:
    RaisedPriority()
    {
        // getpriority can legitimately return -1, so only a cleared errno that stays zero shows
        // the read succeeded.
        errno = 0;
        nice_ = getpriority(PRIO_PROCESS, 0);
        niceKnown_ = errno == 0;
        if (niceKnown_)
            setpriority(PRIO_PROCESS, 0, -20); // refused without the right: harmless
        // The original policy and parameters are saved so the destructor can put them back; if
        // reading them fails, no change is attempted.
        schedKnown_ = pthread_getschedparam(pthread_self(), &policy_, &param_) == 0;
        if (schedKnown_) {
            sched_param high{};
            high.sched_priority = sched_get_priority_max(SCHED_FIFO);
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &high);
        }
    }
    ~RaisedPriority()
    {
        if (schedKnown_)
            pthread_setschedparam(pthread_self(), policy_, &param_);
        if (niceKnown_)
            setpriority(PRIO_PROCESS, 0, nice_);
    }
    RaisedPriority(const RaisedPriority&) = delete;
    RaisedPriority& operator=(const RaisedPriority&) = delete;

private:
    int nice_ = 0;
    bool niceKnown_ = false;
    int policy_ = SCHED_OTHER;
    sched_param param_{};
    bool schedKnown_ = false;
};

} // namespace

// Only the low 32 bits count; for example, 120,000,000 cycles / 40,000 gives 3000.0 MHz.
double CpuSpeedFromCycles(uint64_t cycles) { return static_cast<double>(static_cast<uint32_t>(cycles)) / 40000.0; }

double MeasureCpuSpeed()
{
    uint64_t first, second, steadyFirst, steadySecond;
    {
        // The braces end the object's life before the result is computed, so the priority is
        // raised only for the two sleeps.
        RaisedPriority raised;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        first = CycleCounter();
        steadyFirst = SteadyTicks();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        second = CycleCounter();
        steadySecond = SteadyTicks();
    }
    // With the steady clock, the 40 ms span is about 40,000,000 ns, which gives about 1,000.
    if (second <= first) // no working counter
        return CpuSpeedFromCycles(steadySecond - steadyFirst);
    return CpuSpeedFromCycles(second - first);
}

} // namespace kv
