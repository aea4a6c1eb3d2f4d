// The capture state machine, the buffer rotations and the delivery of messages, driven through the
// feed source (no audio device).
#include "analyzer.h"
#include "analyzer_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace kv::tonescan {
namespace {

using testing::HarmonicTone;
using testing::Recorder;
using testing::SamplesToNs;

constexpr int Frame = PitchFrameSamples; // 2,048 samples
constexpr int Hop = PitchHopSamples;     // 512 samples

// A source that can refuse to open or start, and can stop by itself.
class FakeSource : public FeedSource {
public:
    bool openFails = false;
    bool formatWarning = false;
    bool startFails = false;
    bool stoppedByItself = false;
    int starts = 0;
    int stops = 0;

    bool Open(const SourceLink&, std::vector<SourceReport>& reports) override
    {
        if (formatWarning)
            reports.push_back({"Open WaveIn device", "The device does not support the format", true});
        if (openFails)
            reports.push_back({"Open WaveIn device", "No audio input device was found.", false});
        return !openFails;
    }
    bool Start(std::string& error) override
    {
        ++starts;
        if (startFails)
            error = "busy";
        return !startFails;
    }
    bool Stop(std::string&) override
    {
        ++stops;
        return true;
    }
    bool StoppedByItself(std::string& why) override
    {
        why = "The audio input stopped.";
        return stoppedByItself;
    }
};

struct Fixture : ::testing::Test {
    Recorder recorder;
    int64_t clockNs = 0;
    FakeSource* source = nullptr;
    std::unique_ptr<Analyzer> analyzer;

    void Make(bool open = true)
    {
        auto fake = std::make_unique<FakeSource>();
        fake->openFails = !open;
        source = fake.get();
        analyzer = std::make_unique<Analyzer>(&Recorder::Callback, &recorder, std::move(fake),
                                              [this] { return clockNs; });
        analyzer->Init();
    }

    // Feeds n samples of silence (or of the given signal) continuing the stream's time.
    int64_t streamSamples = 0;
    void Feed(const std::vector<int16_t>& samples)
    {
        analyzer->Feed(samples.data(), static_cast<int32_t>(samples.size()), SamplesToNs(streamSamples));
        streamSamples += static_cast<int64_t>(samples.size());
    }
    void FeedSilence(int n) { Feed(std::vector<int16_t>(n, 0)); }
};

TEST_F(Fixture, PitchModePostsAFramePerHopOnceAWholeFrameIsCaptured)
{
    Make();
    analyzer->SampleStart();
    EXPECT_EQ(analyzer->State(), Analyzer::PitchMode);
    EXPECT_EQ(analyzer->QueuedPitchBuffers(), (std::vector<int>{0, 1}));
    analyzer->SampleStart(); // not idle: nothing happens
    EXPECT_EQ(analyzer->QueuedPitchBuffers(), (std::vector<int>{0, 1}));
    EXPECT_EQ(source->starts, 1);

    FeedSilence(Frame - 1);
    EXPECT_TRUE(recorder.Of(CM_PitchReady).empty());
    FeedSilence(1); // the first whole frame
    ASSERT_EQ(recorder.Of(CM_PitchReady).size(), 1u);
    FeedSilence(Hop - 1);
    EXPECT_EQ(recorder.Of(CM_PitchReady).size(), 1u);
    FeedSilence(1 + 3 * Hop + 100); // then one frame per hop
    const auto ready = recorder.Of(CM_PitchReady);
    ASSERT_EQ(ready.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ready[i].wparam, i % 4);
    EXPECT_EQ(analyzer->CurrentPitchBuffer(), 1);
    // The slot being filled is the current one, followed by the next.
    EXPECT_EQ(analyzer->QueuedPitchBuffers(), (std::vector<int>{1, 2}));
}

TEST_F(Fixture, FramesKeepTheirCaptureTimesWhenTheyArriveInABurst)
{
    Make();
    analyzer->SampleStart();
    const int64_t t0 = 5'000'000'000; // 5 s on the library clock
    auto samples = std::vector<int16_t>(Frame + 2 * Hop, 0);
    analyzer->Feed(samples.data(), static_cast<int32_t>(samples.size()), t0);
    const auto ready = recorder.Of(CM_PitchReady);
    ASSERT_EQ(ready.size(), 3u);
    // A frame's time is that of the first of its latest 2,048 samples.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ready[i].timeMs, (t0 + SamplesToNs(int64_t{Hop} * i)) / 1000000) << i;
}

TEST_F(Fixture, PiecesOfAnySizeGiveTheSameBuffersAndTimes)
{
    Make();
    analyzer->SampleStart();
    const auto tone = HarmonicTone(330.0, Frame + 2 * Hop + 7, 5000, {0.5, 0.3});
    const int sizes[] = {1, 255, 256, 257, 3000, 63, 2049};
    size_t pos = 0;
    for (int i = 0; pos < tone.size(); ++i) {
        const size_t n = std::min<size_t>(sizes[i % 7], tone.size() - pos);
        analyzer->Feed(tone.data() + pos, static_cast<int32_t>(n), SamplesToNs(static_cast<int64_t>(pos)));
        pos += n;
    }
    const auto ready = recorder.Of(CM_PitchReady);
    ASSERT_EQ(ready.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ready[i].timeMs, SamplesToNs(int64_t{Hop} * i) / 1000000);
    int32_t cents = 0;
    double freq = 0;
    EXPECT_EQ(analyzer->GetMidiTone(2, &cents, &freq), 64); // E4
    EXPECT_NEAR(freq, 330.0, 1.0);
}

TEST_F(Fixture, MoreThanTheRingHoldsIsDeliveredWhole)
{
    Make();
    analyzer->SampleStart();
    FeedSilence(2049 * 80); // 163,920 samples: more than the 512 blocks of the ring
    EXPECT_EQ(recorder.Of(CM_PitchReady).size(), 1u + (2049u * 80 - Frame) / Hop);
}

TEST_F(Fixture, StopAndStartResumeWithTheBufferAfterTheLastPosted)
{
    Make();
    analyzer->SampleStart();
    FeedSilence(Frame + Hop + 200); // slots 0 and 1 posted, 2 partly filled
    analyzer->SampleStop();
    EXPECT_TRUE(analyzer->Stopping());
    EXPECT_TRUE(analyzer->QueuedPitchBuffers().empty());
    recorder.messages.clear();
    FeedSilence(2049 * 2); // the input is stopped: nothing arrives
    EXPECT_TRUE(recorder.messages.empty());
    analyzer->SampleStop(); // stopping while idle does nothing
    EXPECT_EQ(source->stops, 1);

    analyzer->SampleStart();
    EXPECT_EQ(analyzer->QueuedPitchBuffers(), (std::vector<int>{2, 3}));
    // A new capture period waits for a whole frame of its own.
    FeedSilence(Frame - 1);
    EXPECT_TRUE(recorder.Of(CM_PitchReady).empty());
    FeedSilence(1);
    const auto ready = recorder.Of(CM_PitchReady);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].wparam, 2);
}

TEST_F(Fixture, TheLongFrameIsTheLatest4096ContiguousSamples)
{
    // A click 2,049 samples before a frame's end lies just before its short frame: the long frame
    // holds it near its middle, whichever slots the samples came in with.
    Make();
    analyzer->SampleStart();
    std::vector<int16_t> samples(Frame + 6 * Hop, 0);
    samples[samples.size() - 2049] = 20000;
    Feed(samples);
    const auto ready = recorder.Of(CM_PitchReady);
    ASSERT_EQ(ready.size(), 7u);
    analyzer->GetMidiTone(static_cast<uint8_t>(ready.back().wparam), nullptr, nullptr);
    std::vector<double> x(PowerSpectrumSize);
    analyzer->GetPowerSpec(x.data());
    // An impulse near the middle of the frame has a flat magnitude spectrum.
    EXPECT_GT(x[10], 20000.0 * 0.5);
    EXPECT_NEAR(x[500], x[10], x[10] * 0.01);
    // The short frame does not hold it.
    analyzer->SetParameters(23, false, 1.2);
    analyzer->GetMidiTone(static_cast<uint8_t>(ready.back().wparam), nullptr, nullptr);
    analyzer->GetPowerSpec(x.data());
    EXPECT_LT(x[10], 1.0);
}

TEST_F(Fixture, TheLongFrameTakesNothingFromAnEarlierCapturePeriod)
{
    // A tone, a stop and a start, then silence: the first frames of the new period are shorter than
    // the long transform, and their earlier part is silence, not the tone before the stop.
    Make();
    analyzer->SetParameters(23, true, 3 * 65536.0);
    analyzer->SampleStart();
    Feed(HarmonicTone(220.0, Frame + Hop, 8000, {0.5, 0.3}));
    ASSERT_EQ(recorder.Of(CM_PitchReady).size(), 2u);
    EXPECT_EQ(analyzer->GetMidiTone(static_cast<uint8_t>(recorder.Of(CM_PitchReady).back().wparam), nullptr, nullptr),
              57);
    analyzer->SampleStop();
    analyzer->SampleStart();
    recorder.messages.clear();
    FeedSilence(Frame);
    const auto ready = recorder.Of(CM_PitchReady);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(analyzer->GetMidiTone(static_cast<uint8_t>(ready[0].wparam), nullptr, nullptr), 0);
    EXPECT_EQ(recorder.Of(CM_LevelMeter, 1).back().lparam, 1); // the level of silence
}

TEST_F(Fixture, SampleContinueRefusesAQueuedBuffer)
{
    Make();
    EXPECT_EQ(analyzer->SampleContinue(), TONESCAN_NOERROR); // idle: queues buffer 1
    EXPECT_EQ(analyzer->SampleContinue(), TONESCAN_ERR_STILLQUEUED);
}

TEST_F(Fixture, RSampleContinueWrapsAroundTheRing)
{
    Make();
    EXPECT_EQ(analyzer->RSampleContinue(12), TONESCAN_NOERROR);
    EXPECT_EQ(analyzer->QueuedRhythmBuffers(), (std::vector<int>{12, 13, 14, 15, 0, 1, 2, 3}));
    // Again: all eight still queued, the result is that of the last one.
    EXPECT_EQ(analyzer->RSampleContinue(12), TONESCAN_ERR_STILLQUEUED);
}

TEST_F(Fixture, RhythmModeRequeuesOnlyTheBufferJustAnalysed)
{
    Make();
    analyzer->RSampleStart();
    std::vector<int> all;
    for (int j = 0; j < 16; ++j)
        all.push_back(j);
    EXPECT_EQ(analyzer->QueuedRhythmBuffers(), all);
    FeedSilence(128 * 3);
    EXPECT_EQ(analyzer->RhythmRingIndex(), 3);
    EXPECT_EQ(analyzer->QueuedRhythmBuffers(),
              (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2}));
    FeedSilence(128 * 14);
    EXPECT_EQ(analyzer->RhythmRingIndex(), 1);
}

TEST_F(Fixture, StartingWithoutAnOpenDeviceDoesNothing)
{
    Make(false);
    EXPECT_FALSE(analyzer->DeviceOpen());
    ASSERT_EQ(recorder.Of(TONESCAN_MSG_ERROR).size(), 1u);
    EXPECT_EQ(recorder.Of(TONESCAN_MSG_ERROR)[0].caption, "Open WaveIn device");
    analyzer->SampleStart();
    analyzer->RSampleStart();
    EXPECT_EQ(analyzer->State(), Analyzer::Idle);
    EXPECT_EQ(analyzer->Feed(nullptr, 0, 0), TONESCAN_ERR_NOTOPEN);
}

TEST_F(Fixture, FormatWarningStillOpens)
{
    auto fake = std::make_unique<FakeSource>();
    fake->formatWarning = true;
    analyzer = std::make_unique<Analyzer>(&Recorder::Callback, &recorder, std::move(fake), [] { return int64_t{0}; });
    EXPECT_TRUE(analyzer->Init());
    const auto errors = recorder.Of(TONESCAN_MSG_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].wparam, 1); // a warning
    EXPECT_EQ(errors[0].text, "The device does not support the format");
}

TEST_F(Fixture, AFailedStartIsReportedAndTheStateStillChanges)
{
    Make();
    source->startFails = true;
    analyzer->SampleStart();
    const auto errors = recorder.Of(TONESCAN_MSG_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].caption, "SampleStart");
    EXPECT_EQ(analyzer->State(), Analyzer::PitchMode);
}

TEST_F(Fixture, AnInputThatStopsByItselfIsReportedOnceAndDeliversNoMore)
{
    Make();
    analyzer->SampleStart();
    FeedSilence(2049);
    analyzer->Watch();
    EXPECT_TRUE(recorder.Of(TONESCAN_MSG_ERROR).empty());
    source->stoppedByItself = true;
    analyzer->Watch();
    analyzer->Watch();
    ASSERT_EQ(recorder.Of(TONESCAN_MSG_ERROR).size(), 1u);
    recorder.messages.clear();
    FeedSilence(2049 * 2);
    EXPECT_TRUE(recorder.Of(CM_PitchReady).empty());
}

TEST_F(Fixture, AnInputThatFallsSilentIsReported)
{
    Make();
    analyzer->RSampleStart();
    FeedSilence(128);
    clockNs += 3'000'000'000;
    analyzer->Watch();
    EXPECT_TRUE(recorder.Of(TONESCAN_MSG_ERROR).empty());
    clockNs += 1'000'000;
    analyzer->Watch();
    EXPECT_EQ(recorder.Of(TONESCAN_MSG_ERROR).size(), 1u);
}

TEST_F(Fixture, ALateClientStillGetsARealFrameAndNothingFromAnEarlierCapture)
{
    // Slots 0..3 are posted after a frame and three hops; the samples after them refill slot 0. Read
    // late, while it is refilled or after, slot 0 still names the tone of a whole frame of the
    // capture (a client that stalls for a moment does not lose a held note), never a gap.
    for (bool longFft : {false, true}) {
        for (int extra : {0, 1, Hop - 1, Hop, 2 * Hop}) {
            recorder.messages.clear();
            streamSamples = 0;
            Make();
            analyzer->SetParameters(23, longFft, 3 * 65536.0);
            analyzer->SampleStart();
            Feed(HarmonicTone(220.0, Frame + 3 * Hop + extra, 8000, {0.5, 0.3, 0.2}));
            ASSERT_GE(recorder.Of(CM_PitchReady).size(), 4u);
            int32_t cents = 0;
            double freq = 0;
            EXPECT_EQ(analyzer->GetMidiTone(0, &cents, &freq), 57) << extra << (longFft ? " long" : " short");
            EXPECT_EQ(analyzer->GetMidiTone(3, &cents, &freq), 57) << extra << (longFft ? " long" : " short");
            EXPECT_EQ(analyzer->GetMidiTone(7, &cents, &freq), 0); // no such slot
        }
    }
    // After a stop and a new start, a slot that has no frame of the new capture yet gives no tone,
    // though it held one of the capture before.
    recorder.messages.clear();
    streamSamples = 0;
    Make();
    analyzer->SetParameters(23, false, 3 * 65536.0);
    analyzer->SampleStart();
    Feed(HarmonicTone(220.0, Frame + 3 * Hop, 8000, {0.5, 0.3, 0.2}));
    ASSERT_EQ(analyzer->GetMidiTone(2, nullptr, nullptr), 57);
    analyzer->SampleStop();
    analyzer->SampleStart();
    Feed(HarmonicTone(220.0, Frame - 1, 8000, {0.5, 0.3, 0.2}));
    for (uint8_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ(analyzer->GetMidiTone(slot, nullptr, nullptr), 0) << int(slot);
}

TEST_F(Fixture, ADetectionErrorStopsDeliveryUntilTheNextStart)
{
    Make();
    analyzer->SetConcertPitch(0.0);
    analyzer->SampleStart();
    Feed(HarmonicTone(220.0, Frame + Hop, 8000, {0.5, 0.3, 0.2}));
    ASSERT_EQ(recorder.Of(CM_PitchReady).size(), 2u);
    EXPECT_EQ(analyzer->GetMidiTone(1, nullptr, nullptr), 0);
    const auto errors = recorder.Of(TONESCAN_MSG_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].caption, "GetMidiTone");
    EXPECT_EQ(errors[0].text, "Error in FFT or FreqToMidi");
    EXPECT_EQ(analyzer->State(), Analyzer::PitchMode);
    recorder.messages.clear();
    Feed(HarmonicTone(220.0, 2049 * 2, 8000, {0.5}));
    EXPECT_TRUE(recorder.Of(CM_PitchReady).empty());
    analyzer->SampleStop();
    analyzer->SetConcertPitch(440.0);
    analyzer->SampleStart();
    Feed(HarmonicTone(220.0, Frame, 8000, {0.5}));
    EXPECT_EQ(recorder.Of(CM_PitchReady).size(), 1u);
}

TEST_F(Fixture, GetMidiToneReportsThePitchLevelWithTheBufferTime)
{
    Make();
    analyzer->SampleStart();
    FeedSilence(Frame + Hop);
    recorder.messages.clear();
    analyzer->GetMidiTone(1, nullptr, nullptr);
    const auto levels = recorder.Of(CM_LevelMeter, 1);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].lparam, 1);
    EXPECT_EQ(levels[0].timeMs, SamplesToNs(Hop) / 1000000);
}

} // namespace
} // namespace kv::tonescan
