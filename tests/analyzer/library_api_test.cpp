// The exported operations of libtonescan.so, with samples fed through the capture path.
#include "analyzer_test_support.h"
#include "include/tonescan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kv::tonescan {
namespace {

using testing::HarmonicTone;
using testing::Recorder;
using testing::SamplesToNs;

struct LibraryFixture : ::testing::Test {
    Recorder recorder;
    const Api& api = Linked();

    void SetUp() override
    {
        api.setsource(TONESCAN_SOURCE_FEED);
        ASSERT_EQ(api.init(&Recorder::Callback, &recorder), 1);
    }
    void TearDown() override { api.close(); }

    // Feeds the samples a hop at a time, as the device delivers them, and analyses each posted frame
    // as the program does. `end` is the position just after the frame's last sample.
    struct Detection {
        uint8_t note;
        int32_t cents;
        double freq;
        size_t end;
    };
    std::vector<Detection> FeedAndDetect(const std::vector<int16_t>& samples)
    {
        std::vector<Detection> result;
        size_t pos = 0;
        while (pos < samples.size()) {
            const size_t n = std::min<size_t>(TONESCAN_PITCH_HOP, samples.size() - pos);
            const size_t before = recorder.messages.size();
            api.feed(samples.data() + pos, static_cast<int32_t>(n), SamplesToNs(static_cast<int64_t>(pos)));
            pos += n;
            for (size_t i = before; i < recorder.messages.size(); ++i) {
                if (recorder.messages[i].message != CM_PitchReady)
                    continue;
                Detection d{0, 0, 0.0, pos};
                d.note = api.getmiditone(static_cast<uint8_t>(recorder.messages[i].wparam), &d.cents, &d.freq);
                result.push_back(d);
            }
        }
        return result;
    }
};

TEST_F(LibraryFixture, SineWithHarmonicsIsDetectedWithin3Cents)
{
    for (bool longFft : {true, false}) {
        api.setparameters(23, longFft ? 1 : 0, 20 * 65536.0);
        for (double midi : {45.0, 52.3, 57.0, 60.0, 64.8, 69.0, 71.6, 76.0, 81.0}) {
            const double f = 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
            // A fresh analyzer for each tone, so the note filter does not hold on to the previous one.
            ASSERT_EQ(api.init(&Recorder::Callback, &recorder), 1);
            api.setparameters(23, longFft ? 1 : 0, 20 * 65536.0);
            api.samplestart();
            const auto detections = FeedAndDetect(HarmonicTone(f, 2049 * 6, 6000, {0.6, 0.4, 0.3}));
            api.samplestop();
            ASSERT_EQ(detections.size(), 1u + (2049u * 6 - TONESCAN_PITCH_FRAME) / TONESCAN_PITCH_HOP);
            // Judge the frames that hold a whole long frame of the tone.
            for (size_t i = 0; i < detections.size(); ++i) {
                if (detections[i].end < 2 * TONESCAN_PITCH_FRAME)
                    continue;
                const Detection& d = detections[i];
                const int expectedNote = static_cast<int>(std::lround(midi));
                const double expectedCents = (midi - expectedNote) * 100.0;
                EXPECT_EQ(d.note, expectedNote) << midi << (longFft ? " long" : " short");
                EXPECT_NEAR(1200.0 * std::log2(d.freq / f), 0.0, 3.0) << midi << (longFft ? " long" : " short");
                EXPECT_NEAR(d.cents, expectedCents, 3.0) << midi << (longFft ? " long" : " short");
            }
        }
    }
}

TEST_F(LibraryFixture, TestModeGivesA4)
{
    api.settestmode(1, 440.0);
    int32_t cents = 99;
    double freq = 0;
    EXPECT_EQ(api.getmiditone(0, &cents, &freq), 69);
    EXPECT_LE(std::abs(cents), 2);
    std::vector<double> spectrum(4097);
    api.getpowerspec(spectrum.data());
    // The long FFT: 440 Hz lies at bin 440·4096/11025 = 163.5.
    EXPECT_GT(spectrum[163] + spectrum[164], 1e6);
    int32_t peakBin = 0;
    api.getcomparedata(&cents, &peakBin, &freq);
    EXPECT_NEAR(peakBin, 4 * 163.5, 3);
}

TEST_F(LibraryFixture, ConcertPitchMovesTheCents)
{
    api.setconcertpitch(442.0);
    api.settestmode(1, 440.0);
    int32_t cents = 0;
    double freq = 0;
    EXPECT_EQ(api.getmiditone(0, &cents, &freq), 69);
    EXPECT_LT(cents, -5);
}

TEST_F(LibraryFixture, SilenceIsNoToneAndLeavesTheOutputsAlone)
{
    api.samplestart();
    std::vector<int16_t> silence(2049 * 2, 0);
    api.feed(silence.data(), static_cast<int32_t>(silence.size()), 0);
    int32_t cents = 1234;
    double freq = 56.0;
    EXPECT_EQ(api.getmiditone(1, &cents, &freq), 0);
    EXPECT_EQ(cents, 1234);
    EXPECT_EQ(freq, 56.0);
}

TEST_F(LibraryFixture, CloseAndInitAgainWorks)
{
    api.samplestart();
    api.close();
    EXPECT_EQ(api.feed(nullptr, 0, 0), TONESCAN_ERR_NOTOPEN);
    EXPECT_EQ(api.getmiditone(0, nullptr, nullptr), 0);
    api.samplestop(); // harmless without an analyzer

    Recorder second;
    ASSERT_EQ(api.init(&Recorder::Callback, &second), 1);
    // A repeated init replaces the previous one (and frees it): messages go to the new client.
    Recorder third;
    ASSERT_EQ(api.init(&Recorder::Callback, &third), 1);
    api.samplestart();
    std::vector<int16_t> silence(TONESCAN_PITCH_FRAME, 0);
    api.feed(silence.data(), TONESCAN_PITCH_FRAME, 0);
    EXPECT_TRUE(second.messages.empty());
    EXPECT_EQ(third.Of(CM_PitchReady).size(), 1u);
}

// A held C4 (or silence) for a second, then from a place within a hop the new note for a second and
// a half.
std::vector<int16_t> NoteAfter(double before, double after, int onset)
{
    std::vector<int16_t> samples(static_cast<size_t>(onset), 0);
    if (before > 0.0)
        samples = HarmonicTone(before, onset, 6000, {0.6, 0.4, 0.3});
    const auto next = HarmonicTone(after, 11025 * 3 / 2, 6000, {0.6, 0.4, 0.3}, onset);
    samples.insert(samples.end(), next.begin(), next.end());
    return samples;
}

TEST_F(LibraryFixture, ANoteAFifthUpOrAfterSilenceIsNamedWithinItsTarget)
{
    // Milliseconds from the note's start to the end of the first frame named as it (the moment
    // the message is posted).
    struct Case {
        const char* name;
        double before;
        double limitMs;
    };
    const double c4 = 261.6256, g4 = 391.9954;
    for (const Case& c : {Case{"after silence", 0.0, 150.0}, Case{"a fifth up", c4, 250.0}}) {
        for (bool longFft : {false, true}) {
            for (int place : {0, 170, 340, 511}) {
                ASSERT_EQ(api.init(&Recorder::Callback, &recorder), 1);
                api.setparameters(23, longFft ? 1 : 0, 40 * 65536.0);
                api.samplestart();
                const int onset = 11025 + place;
                const auto detections = FeedAndDetect(NoteAfter(c.before, g4, onset));
                double latencyMs = -1.0;
                for (const Detection& d : detections)
                    if (d.end > size_t(onset) && d.note == 67) {
                        latencyMs = 1000.0 * static_cast<double>(d.end - size_t(onset)) / 11025.0;
                        break;
                    }
                EXPECT_GE(latencyMs, 0.0) << c.name << (longFft ? " long" : " short") << " at " << place;
                EXPECT_LE(latencyMs, c.limitMs) << c.name << (longFft ? " long" : " short") << " at " << place;
            }
        }
    }
}

TEST_F(LibraryFixture, APassingToneOfATenthOfASecondIsNotNamed)
{
    // C4 held, G4 for 100 ms from any place within a hop, C4 again: G4 never reaches the program,
    // and C4 stays named throughout; a G4 of 300 ms is named.
    const double c4 = 261.6256, g4 = 391.9954;
    for (bool longFft : {false, true}) {
        for (const auto& [ms, named] : {std::pair{100, false}, std::pair{300, true}}) {
            for (int place : {0, 128, 256, 384}) {
                ASSERT_EQ(api.init(&Recorder::Callback, &recorder), 1);
                api.setparameters(23, longFft ? 1 : 0, 40 * 65536.0);
                api.samplestart();
                const int onset = 11025 + place, length = 11025 * ms / 1000;
                auto samples = HarmonicTone(c4, onset, 6000, {0.6, 0.4, 0.3});
                const auto passing = HarmonicTone(g4, length, 6000, {0.6, 0.4, 0.3}, onset);
                const auto again = HarmonicTone(c4, 11025, 6000, {0.6, 0.4, 0.3}, onset + length);
                samples.insert(samples.end(), passing.begin(), passing.end());
                samples.insert(samples.end(), again.begin(), again.end());
                int g4Frames = 0, otherFrames = 0;
                for (const Detection& d : FeedAndDetect(samples)) {
                    if (d.end <= 2 * TONESCAN_PITCH_FRAME)
                        continue;
                    g4Frames += d.note == 67;
                    otherFrames += d.note != 67 && d.note != 60;
                }
                EXPECT_EQ(g4Frames > 0, named) << ms << " ms" << (longFft ? " long" : " short") << " at " << place;
                EXPECT_EQ(otherFrames, 0) << ms << " ms" << (longFft ? " long" : " short") << " at " << place;
            }
        }
    }
}

TEST_F(LibraryFixture, RhythmModeThroughTheLibrary)
{
    api.setparameters(4, 1, 65536.0);
    api.rsamplestart();
    std::vector<int16_t> signal(128 * 40, 0);
    for (int i = 128 * 20; i < 128 * 22; ++i)
        signal[i] = static_cast<int16_t>((i % 7) * 3000 - 9000);
    api.feed(signal.data(), static_cast<int32_t>(signal.size()), 1'000'000'000);
    const auto onsets = recorder.Of(CM_ClapDetected, 1000);
    ASSERT_EQ(onsets.size(), 1u);
    EXPECT_NEAR(static_cast<double>(onsets[0].lparam), 1000.0 + 128 * 20 * 1000.0 / 11025, 8.0);
    api.samplestop();
}

} // namespace
} // namespace kv::tonescan
