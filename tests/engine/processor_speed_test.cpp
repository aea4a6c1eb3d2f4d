// The processor-speed estimate.
#include "engine/processor_speed.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(ProcessorSpeed, CyclesOver40MsInMHz)
{
    EXPECT_DOUBLE_EQ(CpuSpeedFromCycles(7'600'000), 190.0);
    EXPECT_DOUBLE_EQ(CpuSpeedFromCycles(120'000'000), 3000.0);
    // Only the low 32 bits of the count are used.
    EXPECT_DOUBLE_EQ(CpuSpeedFromCycles((uint64_t{1} << 32) + 40'000), 1.0);
}

TEST(ProcessorSpeed, MeasurementGivesAPositiveClock) { EXPECT_GT(MeasureCpuSpeed(), 0.0); }

} // namespace
} // namespace kv
