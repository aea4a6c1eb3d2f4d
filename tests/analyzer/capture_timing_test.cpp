// Capture times of stream callbacks: jitter, bursts, restarts.
#include "capture_timing.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kv::tonescan {
namespace {

constexpr int64_t Ms = 1'000'000;

int64_t SampleNs(int64_t n) { return n * 1'000'000'000 / 11025; }

TEST(CaptureTiming, JitterAndBurstsKeepTheTrueTimes)
{
    CaptureTiming timing(11025);
    const int64_t start = 1'000 * Ms; // capture time of sample 0
    const int64_t frames = 256;
    int64_t position = 0;
    for (int call = 0; call < 200; ++call) {
        // Callbacks arrive 1 to 6 ms after their last sample, and calls 50..59 arrive together 150 ms late.
        int64_t now = start + SampleNs(position + frames) + (1 + (call * 7) % 6) * Ms;
        if (call >= 50 && call < 60)
            now = start + SampleNs(60 * frames) + 150 * Ms;
        const int64_t lag = SampleNs(frames); // the stream gives no times of its own
        const int64_t first = timing.FirstSampleNs(now, lag, frames);
        const int64_t truth = start + SampleNs(position);
        if (call >= 6)
            EXPECT_LE(std::llabs(first - truth), 1 * Ms + 1) << call; // the least delay seen
        else
            EXPECT_LE(std::llabs(first - truth), 6 * Ms + 1) << call;
        position += frames;
    }
}

TEST(CaptureTiming, RestartAnchorsAgain)
{
    CaptureTiming timing(11025);
    EXPECT_EQ(timing.FirstSampleNs(100 * Ms, 10 * Ms, 110), 90 * Ms);
    EXPECT_EQ(timing.FirstSampleNs(110 * Ms, 10 * Ms, 110), 90 * Ms + SampleNs(110));
    timing.Restart(); // e.g. samples were lost
    EXPECT_EQ(timing.FirstSampleNs(500 * Ms, 10 * Ms, 110), 490 * Ms);
}

TEST(CaptureTiming, FollowsAnAudioClockThatRunsSlow)
{
    // The device delivers 0.1 % fewer samples per second than nominal: its samples are later than
    // the sample count says. The window lets the estimate follow within 5 seconds.
    CaptureTiming timing(11025);
    const int64_t frames = 441;
    int64_t position = 0;
    int64_t first = 0, truth = 0;
    for (int call = 0; call < 1000; ++call) { // 40 s
        truth = static_cast<int64_t>(static_cast<double>(SampleNs(position)) * 1.001);
        const int64_t now = truth + static_cast<int64_t>(SampleNs(frames) * 1.001) + 2 * Ms;
        first = timing.FirstSampleNs(now, SampleNs(frames), frames);
        position += frames;
    }
    EXPECT_LE(std::llabs(first - truth), 8 * Ms);
}

} // namespace
} // namespace kv::tonescan
