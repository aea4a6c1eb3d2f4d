// Onset and level detection of rhythm mode, fed through the capture path.
#include "analyzer.h"
#include "analyzer_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace kv::tonescan {
namespace {

using testing::Recorder;
using testing::SamplesToNs;

// 64 samples whose level (sum of the magnitudes of bins 5..30, shifted right by 14) is exactly
// `level`: a sine of 10 cycles per half-buffer with amplitude 512·level + 256.
std::vector<int16_t> HalfWithLevel(int level)
{
    std::vector<int16_t> half(64);
    const double amplitude = level == 0 ? 0.0 : 512.0 * level + 256.0;
    for (int i = 0; i < 64; ++i)
        half[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * std::numbers::pi * 10.0 * i / 64.0)));
    return half;
}

struct RhythmFixture : ::testing::Test {
    Recorder recorder;
    std::unique_ptr<Analyzer> analyzer;
    int64_t streamSamples = 0;
    int64_t originNs = 7'000'000'000;

    void SetUp() override
    {
        analyzer = std::make_unique<Analyzer>(&Recorder::Callback, &recorder, std::make_unique<FeedSource>(),
                                              [] { return int64_t{0}; });
        ASSERT_TRUE(analyzer->Init());
        analyzer->RSampleStart();
    }
    void Feed(const std::vector<int16_t>& samples)
    {
        analyzer->Feed(samples.data(), static_cast<int32_t>(samples.size()), originNs + SamplesToNs(streamSamples));
        streamSamples += static_cast<int64_t>(samples.size());
    }
    // Feeds half-buffers of the given levels.
    void FeedLevels(const std::vector<int>& levels)
    {
        for (int level : levels)
            Feed(HalfWithLevel(level));
    }
    // End time in ms of the rhythm buffer that holds sample `s`.
    int64_t BufferEndMs(int64_t s) const { return (originNs + SamplesToNs((s / 128 + 1) * 128)) / 1000000; }
};

TEST(HalfBufferLevel, SineFixtureHasTheIntendedLevel)
{
    OnsetDetector detector;
    for (int level : {0, 1, 12, 13, 23, 24, 60})
        EXPECT_EQ(detector.HalfBufferLevel(HalfWithLevel(level).data()), static_cast<uint32_t>(level)) << level;
}

TEST_F(RhythmFixture, SilenceGivesLevelOneAndNoOnset)
{
    Feed(std::vector<int16_t>(128 * 16, 0));
    EXPECT_TRUE(recorder.Of(CM_ClapDetected).empty());
    const auto levels = recorder.Of(CM_LevelMeter, 0);
    ASSERT_EQ(levels.size(), 2u); // buffers 0 and 8
    EXPECT_EQ(levels[0].lparam, 1);
    EXPECT_EQ(levels[1].lparam, 1);
}

TEST_F(RhythmFixture, OnsetNeedsMoreThanTheThresholdAboveTheMinimum)
{
    // O = 23 (the default): after quiet halves at minimum 0, level 23 is no onset, 24 is.
    FeedLevels({0, 0, 0, 23, 0, 0});
    EXPECT_TRUE(recorder.Of(CM_ClapDetected, 1000).empty());
    FeedLevels({24, 0});
    EXPECT_EQ(recorder.Of(CM_ClapDetected, 1000).size(), 1u);
}

TEST_F(RhythmFixture, AnOnsetNeedsTwoQuietHalvesBeforeIt)
{
    FeedLevels({0, 0, 0, 40}); // onset 1
    ASSERT_EQ(recorder.Of(CM_ClapDetected, 1000).size(), 1u);
    // A long clap: loud halves right after the onset give no second one.
    FeedLevels({40, 40, 40, 0});
    EXPECT_EQ(recorder.Of(CM_ClapDetected, 1000).size(), 1u);
    // Level 13 (= minimum + 2 + O div 2) is not quiet, and it does not reset the quiet count:
    // one quiet half before it and one after it make two.
    FeedLevels({13, 0, 40, 0});
    EXPECT_EQ(recorder.Of(CM_ClapDetected, 1000).size(), 2u);
    // The 0 above is one quiet half; a 13 does not add a second: no onset.
    FeedLevels({40, 13, 40, 0});
    EXPECT_EQ(recorder.Of(CM_ClapDetected, 1000).size(), 2u);
}

TEST_F(RhythmFixture, OnsetTimeDependsOnTheHalfOfTheBuffer)
{
    FeedLevels({0, 0, 0, 0, 0, 0}); // buffers 0..2
    FeedLevels({40, 0});            // buffer 3, first half
    FeedLevels({0, 0, 0, 40});      // buffer 5, second half
    const auto onsets = recorder.Of(CM_ClapDetected, 1000);
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_EQ(onsets[0].lparam, BufferEndMs(3 * 128) - 8);
    EXPECT_EQ(onsets[1].lparam, BufferEndMs(5 * 128) - 3);
    EXPECT_EQ(onsets[0].timeMs, BufferEndMs(3 * 128));
}

TEST_F(RhythmFixture, ClapOnsetIsLocatedWithin8Ms)
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 60.0);
    for (int offset : {0, 17, 63, 64, 100, 127, 5000, 7777}) {
        recorder.messages.clear();
        const int64_t lead = 11025 / 2 + offset; // half a second of room noise, then the clap
        std::vector<int16_t> signal(lead + 4000);
        for (size_t i = 0; i < signal.size(); ++i) {
            double x = noise(random);
            if (static_cast<int64_t>(i) >= lead) {
                const double t = static_cast<double>(static_cast<int64_t>(i) - lead) / 11025.0;
                x += 12000.0 * std::exp(-t / 0.015) * std::uniform_real_distribution<double>(-1.0, 1.0)(random);
            }
            signal[i] = static_cast<int16_t>(std::clamp(std::lround(x), -32767L, 32767L));
        }
        const int64_t start = streamSamples;
        Feed(signal);
        // Let the clap die away before the next one.
        Feed(std::vector<int16_t>(11025 / 2, 0));
        const auto onsets = recorder.Of(CM_ClapDetected, 1000);
        ASSERT_EQ(onsets.size(), 1u) << offset;
        const double trueMs = static_cast<double>(originNs + SamplesToNs(start + lead)) / 1e6;
        EXPECT_NEAR(static_cast<double>(onsets[0].lparam), trueMs, 8.0) << offset;
    }
}

TEST_F(RhythmFixture, TestModeReportsEveryHalfBuffer)
{
    analyzer->SetTestMode(true, 440.0);
    FeedLevels({0, 5, 0, 9});
    const auto reports = recorder.Of(CM_ClapDetected, 999);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[1].lparam, 5);
    EXPECT_EQ(reports[3].lparam, 9);
}

TEST_F(RhythmFixture, LevelReportCoversSixteenHalves)
{
    FeedLevels(std::vector<int>(16, 0));
    FeedLevels(std::vector<int>(16, 60)); // buffers 8..15: sum 960 → rnd(12·log2(960) − 55) = 64
    FeedLevels({0, 0});                   // buffer 0 again: the report comes at its first half
    const auto levels = recorder.Of(CM_LevelMeter, 0);
    ASSERT_EQ(levels.size(), 3u);
    // The report at buffer 0 covers buffer 8's second half to buffer 15 and its own first half.
    EXPECT_EQ(levels[2].lparam, std::lround(std::nearbyint(12.0 * std::log2(15.0 * 60.0) - 55.0)));
}

} // namespace
} // namespace kv::tonescan
