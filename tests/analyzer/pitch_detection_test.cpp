// Pitch detection: note naming, the note filter, the FFT size fall-back and detection of real tones.
#include "analyzer_test_support.h"
#include "fft.h"
#include "pitch_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kv::tonescan {
namespace {

TEST(FreqToMidi, Examples)
{
    struct Case {
        double f;
        double a;
        int note;
        int cents;
    };
    // Cents are linear within each semitone: 0.0594631 of the note's frequency above it is 100 cents,
    // 0.0561257 below it is -100 cents.
    const double c4 = 440.0 * std::pow(2.0, -9.0 / 12.0);
    const Case cases[] = {
        {440.0, 440.0, 69, 0},
        {9.0, 440.0, 0, 0},          // the range is open at both ends
        {12500.0, 440.0, 0, 0},
        {9.01, 440.0, 2, -32},       // just inside: note 2 is 9.177 Hz
        {c4, 440.0, 60, 0},
        {440.0 * (1.0 + 0.0594631 * 0.25), 440.0, 69, 25},
        {440.0 * (1.0 - 0.0561257 * 0.25), 440.0, 69, -25},
        {440.0 * (1.0 + 0.0594631 * 0.45), 440.0, 69, 45}, // linear cents: not yet the next note
        {880.0, 440.0, 81, 0},
    };
    for (const Case& c : cases) {
        const MidiTone tone = FreqToMidi(c.f, c.a);
        EXPECT_EQ(tone.note, c.note) << c.f;
        EXPECT_EQ(tone.cents, c.cents) << c.f;
    }
    // With A = 442, 440 Hz is a flat A4: (442 - 440) * -100 / (0.0561257 * 442) = -8.06.
    const MidiTone flat = FreqToMidi(440.0, 442.0);
    EXPECT_EQ(flat.note, 69);
    EXPECT_EQ(flat.cents, -8);
}

TEST(FreqToMidi, RoundsHalvesToEven)
{
    EXPECT_EQ(RoundHalfEven(0.5), 0);
    EXPECT_EQ(RoundHalfEven(1.5), 2);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(-0.5), 0);
    EXPECT_EQ(RoundHalfEven(-1.5), -2);
}

TEST(FreqToMidi, ConcertPitchZeroFails)
{
    bool ok = true;
    FreqToMidi(440.0, 0.0, &ok);
    EXPECT_FALSE(ok);
}

PitchDetector::ClockMs FixedClock()
{
    return [] { return int64_t{0}; };
}

TEST(NoteFilter, AcceptsNearNotesAndEmptyHistory)
{
    PitchDetector detector(FixedClock());
    // History 60, 60, 0, 0: the two empty entries count, so 72 is accepted.
    detector.SetHistory({60, 60, 0, 0}, 1);
    EXPECT_EQ(detector.FilterNote(72), 72);
    EXPECT_EQ(detector.LastAccepted(), 72);
}

TEST(NoteFilter, IsolatedJumpNeedsThreeCallsToBeAccepted)
{
    PitchDetector detector(FixedClock());
    detector.SetHistory({60, 61, 59, 60}, 3);
    EXPECT_EQ(detector.FilterNote(60), 60); // last accepted := 60
    detector.SetHistory({60, 61, 59, 60}, 3);
    EXPECT_EQ(detector.FilterNote(72), 60); // c = 0
    EXPECT_EQ(detector.FilterNote(72), 60); // 72 once in the history: c = 1
    EXPECT_EQ(detector.FilterNote(72), 72); // c = 2
    // Every filtered note is recorded, the rejected ones too.
    EXPECT_EQ(detector.History(), (std::array<uint8_t, 4>{72, 72, 72, 60}));
}

TEST(NoteFilter, NoToneIsPassedAndBecomesTheLastAccepted)
{
    PitchDetector detector(FixedClock());
    detector.SetHistory({60, 61, 59, 60}, 3);
    EXPECT_EQ(detector.FilterNote(0), 0);
    EXPECT_EQ(detector.LastAccepted(), 0);
}

TEST(Harmonics, WeightsAreNormalisedAndAllZeroMeansFundamentalOnly)
{
    PitchDetector detector(FixedClock());
    detector.Set4Harmonics(1.0, 0.7, 0.4, 0.15);
    EXPECT_NEAR(detector.Weight(0), 1.0 / 2.25, 1e-12);
    EXPECT_NEAR(detector.Weight(3), 0.15 / 2.25, 1e-12);
    detector.Set4Harmonics(0, 0, 0, 0);
    EXPECT_EQ(detector.Weight(0), 1.0);
    EXPECT_EQ(detector.Weight(1), 0.0);
    EXPECT_EQ(detector.Weight(2), 0.0);
    EXPECT_EQ(detector.Weight(3), 0.0);
}

TEST(HarmonicSearch, FoldsTheUpperHarmonicsBeyondTheSpectrum)
{
    PitchDetector detector(FixedClock());
    detector.SetParameters(23, false, 1.0); // M = 1,023
    detector.Set4Harmonics(1, 1, 1, 1);
    auto& x = detector.MutableSpectrum();
    x.fill(0.0);
    // A fundamental at bin 300: its fourth harmonic (bin 1,200) lies beyond M, so only the folded
    // search (b = M..3M/2) finds it, at b = 1,200.
    x[300] = 100.0;
    x[600] = 100.0;
    double best = 0;
    int bin = 0;
    detector.HarmonicSearch(best, bin);
    EXPECT_EQ(bin, 1200);
    EXPECT_DOUBLE_EQ(best, 100.0); // (W1 + W3)·X[300] + (W2 + W4)·X[600] with weights 1/4
}

TEST(PeakCentroid, SumsNeighboursAboveOneSixteenth)
{
    PitchDetector detector(FixedClock());
    auto& x = detector.MutableSpectrum();
    x.fill(0.0);
    x[99] = 7.0;   // above 100/16 = 6.25
    x[100] = 100.0;
    x[101] = 50.0;
    x[102] = 6.0;  // below: the right side ends here
    x[103] = 90.0;
    double c = 0;
    ASSERT_TRUE(detector.PeakCentroid(100, c));
    EXPECT_DOUBLE_EQ(c, (99 * 7.0 + 100 * 100.0 + 101 * 50.0) / 157.0);
    x.fill(0.0);
    EXPECT_FALSE(detector.PeakCentroid(100, c)); // no energy: the analysis fails
}

TEST(TestMode, PureTestToneGivesA4)
{
    PitchDetector detector(FixedClock());
    detector.SetTestMode(true, 440.0);
    const PitchResult r = detector.GetMidiTone(nullptr, nullptr);
    EXPECT_EQ(r.note, 69);
    EXPECT_TRUE(r.toneFound);
    EXPECT_LE(std::abs(r.cents), 3);
    EXPECT_NEAR(r.freq, 440.0, 440.0 * 0.002);
    // The phase advances by N per call, so successive calls see a continuous tone.
    const PitchResult again = detector.GetMidiTone(nullptr, nullptr);
    EXPECT_EQ(again.note, 69);
}

TEST(Timing, ACallOver100MsFallsBackToTheShortFft)
{
    for (const auto& [duration, longAfter] : {std::pair{100, true}, std::pair{101, false}}) {
        int64_t now = 0;
        int calls = 0;
        PitchDetector detector([&] { return (calls++ % 2 == 0) ? now : now + duration; });
        detector.SetParameters(50, true, 3.0);
        detector.SetTestMode(true, 440.0);
        detector.GetMidiTone(nullptr, nullptr);
        EXPECT_EQ(detector.LongFft(), longAfter) << duration;
        EXPECT_EQ(detector.OnsetThreshold(), 50);
        EXPECT_EQ(detector.PeakThreshold(), 3.0);
    }
}

TEST(NoteFilter, ASubstitutedNoteReportsItsOwnCentsAndFrequency)
{
    PitchDetector detector(FixedClock());
    const double sharpC4 = 261.6256 * std::pow(2.0, 12.0 / 1200.0);
    detector.SetTestMode(true, sharpC4);
    PitchResult c4;
    for (int i = 0; i < 4; ++i)
        c4 = detector.GetMidiTone(nullptr, nullptr);
    ASSERT_EQ(c4.note, 60);
    detector.SetTestMode(true, 523.2511 * std::pow(2.0, -30.0 / 1200.0));
    const PitchResult jump = detector.GetMidiTone(nullptr, nullptr);
    EXPECT_EQ(jump.note, 60);
    EXPECT_EQ(jump.cents, c4.cents);
    EXPECT_EQ(jump.freq, c4.freq);
}

TEST(Level, PitchLevelIsClampedTo100)
{
    PitchDetector detector(FixedClock());
    std::vector<int16_t> noise(2049);
    uint32_t seed = 1;
    for (auto& s : noise) {
        seed = seed * 1664525u + 1013904223u;
        s = (seed >> 31) ? 32767 : -32767;
    }
    const PitchResult r = detector.GetMidiTone(noise.data(), noise.data());
    EXPECT_EQ(r.level, 100);
    std::vector<int16_t> silence(2049, 0);
    EXPECT_EQ(detector.GetMidiTone(silence.data(), silence.data()).level, 1); // the floor of 1,934
}

TEST(Fft, MatchesTheDiscreteTransform)
{
    const int n = 64;
    std::array<Complex, 64> data{};
    std::vector<double> input(n);
    for (int i = 0; i < n; ++i)
        input[i] = std::sin(0.3 * i) + 0.5 * std::cos(1.7 * i) + (i % 5);
    for (int i = 0; i < n; ++i)
        data[ReverseBits(i, 6)] = {input[i], 0.0};
    Fft(data.data(), n);
    for (int k = 0; k <= n / 2; ++k) {
        double re = 0, im = 0;
        for (int i = 0; i < n; ++i) {
            re += input[i] * std::cos(2 * std::numbers::pi * k * i / n);
            im += input[i] * std::sin(2 * std::numbers::pi * k * i / n);
        }
        EXPECT_NEAR(std::hypot(data[k].re, data[k].im), std::hypot(re, im), 1e-9) << k;
    }
    EXPECT_EQ(ReverseBits(1, 11), 1024u);
    EXPECT_EQ(ReverseBits(3, 12), 3072u);
}

} // namespace
} // namespace kv::tonescan
