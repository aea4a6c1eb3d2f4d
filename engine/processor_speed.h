// Estimate of the processor's clock, asked once before microphone input is first switched on.
#pragma once

#include <cstdint>

namespace kv {

// Cycles counted over 40 ms expressed in MHz: the low 32 bits of the count (unsigned) / 40,000.
double CpuSpeedFromCycles(uint64_t cycles);

// Reads the time-stamp counter 40 ms apart (after a 10 ms settling sleep) with the thread's priority
// raised where the system allows it, and returns the processor clock in MHz. Where there is no
// time-stamp counter, or it does not advance, the steady clock's nanosecond count stands in for it
// (1,000 MHz).
double MeasureCpuSpeed();

} // namespace kv
