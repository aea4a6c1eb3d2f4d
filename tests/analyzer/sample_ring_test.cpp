// The path of captured samples from the audio thread to the capture thread.
#include "capture_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <semaphore.h>
#include <vector>

namespace kv::tonescan {
namespace {

// Builds a SourceLink over a fresh ring, an epoch of 7 and an origin of 0. Every block pushed
// should carry epoch 7.
struct Link {
    std::unique_ptr<SampleRing> ring = std::make_unique<SampleRing>();
    std::atomic<uint32_t> epoch{7};
    std::atomic<int64_t> origin{0};
    sem_t wake{};
    SourceLink link{ring.get(), &epoch, &wake, &origin};
    // The semaphore starts at 0, so sem_getvalue afterwards counts the posts made by PushCaptured.
    Link() { sem_init(&wake, 0, 0); }
    ~Link() { sem_destroy(&wake); }
};

TEST(PushCaptured, SplitsIntoTimedBlocksOfTheCurrentPeriod)
{
    Link l;
    std::vector<int16_t> samples(600);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i);
    // A return of 0 means no block was refused, as the full-ring test shows.
    EXPECT_EQ(PushCaptured(l.link, samples.data(), 600, 1'000'000), 0);
    int woken = 0;
    sem_getvalue(&l.wake, &woken);
    // One post for the whole call, not one per block.
    EXPECT_EQ(woken, 1);
    // 600 = 256 + 256 + 88: full blocks first, then the remainder.
    const int expectedCounts[] = {256, 256, 88};
    for (int b = 0; b < 3; ++b) {
        const SampleBlock* block = l.ring->Front();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->count, expectedCounts[b]);
        EXPECT_EQ(block->epoch, 7u);
        // Block b starts 256*b samples later at 11025 Hz: block 1 is at 1,000,000 + 23,219,954 ns
        // (truncated).
        EXPECT_EQ(block->timeNs, 1'000'000 + int64_t{256} * b * 1'000'000'000 / 11025);
        EXPECT_EQ(block->samples[0], 256 * b);
        l.ring->Pop();
    }
    EXPECT_EQ(l.ring->Front(), nullptr);
}

TEST(PushCaptured, AFullRingRefusesAndCounts)
{
    Link l;
    // Capacity + 3 full blocks into an empty ring: Capacity fit and 3 are refused, each one
    // counted.
    std::vector<int16_t> samples(256 * (SampleRing::Capacity + 3), 1);
    EXPECT_EQ(PushCaptured(l.link, samples.data(), static_cast<int64_t>(samples.size()), 0), 3);
    EXPECT_EQ(l.ring->Overflows(), 3u);
    l.ring->Pop();
    // Popping one block frees a slot, so a 10-sample push fits again.
    EXPECT_EQ(PushCaptured(l.link, samples.data(), 10, 0), 0);
}

} // namespace
} // namespace kv::tonescan
