// Pitch detection: note naming, the note filter, the FFT size fall-back, the period and its
// correction by the harmonics, the level gate, and detection of real tones and of none in noise.
#include "analyzer_test_support.h"
#include "fft.h"
#include "pitch_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <vector>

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
        {9.0, 440.0, 0, 0}, // the range is open at both ends
        {12500.0, 440.0, 0, 0},
        {9.01, 440.0, 2, -32}, // just inside: note 2 is 9.177 Hz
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

TEST(NoteFilter, AcceptsTheFirstNoteAndNearNotes)
{
    PitchDetector detector(FixedClock());
    // Nothing accepted yet: whatever the history holds, the note is named.
    detector.SetHistory({60, 60, 0, 0}, 1);
    EXPECT_EQ(detector.FilterNote(72), 72);
    EXPECT_EQ(detector.LastAccepted(), 72);
    // Within four semitones of two history entries: named at once.
    detector.SetHistory({72, 72, 72, 72}, 3);
    EXPECT_EQ(detector.FilterNote(75), 75);
    EXPECT_EQ(detector.FilterNote(72), 72);
}

TEST(NoteFilter, IsolatedJumpNeedsFourCallsToBeAccepted)
{
    PitchDetector detector(FixedClock());
    detector.SetHistory({60, 61, 59, 60}, 3);
    EXPECT_EQ(detector.FilterNote(60), 60); // last accepted := 60
    detector.SetHistory({60, 61, 59, 60}, 3);
    EXPECT_EQ(detector.FilterNote(71), 60); // c = 0
    EXPECT_EQ(detector.FilterNote(71), 60); // 71 once in the history: c = 1
    EXPECT_EQ(detector.FilterNote(71), 60); // c = 2
    EXPECT_EQ(detector.FilterNote(71), 71); // c = 3
    // Every filtered note is recorded, the rejected ones too.
    EXPECT_EQ(detector.History(), (std::array<uint8_t, 4>{71, 71, 71, 71}));
}

TEST(NoteFilter, AJumpIsNamedAtOnceWhenItsFrameEstablishesItOrAfterASilence)
{
    // After a held 60: each row's notes in turn (established: the frame shows the new tone filling
    // it) and what the filter passes on. Without that every jump, an octave or another, wants the
    // fourth frame that reads it, so that a few frames read off the note name nothing.
    struct Case {
        const char* what;
        std::vector<uint8_t> notes;
        std::vector<uint8_t> named;
        std::vector<bool> established = {}; // by frame, from the first; the rest false
    };
    const Case cases[] = {
        {"three frames an octave up, then the note again", {72, 72, 72, 60}, {60, 60, 60, 60}},
        {"three frames an octave down", {48, 48, 48, 60}, {60, 60, 60, 60}},
        {"three frames two octaves up", {84, 84, 84, 60}, {60, 60, 60, 60}},
        {"three frames a fifth up", {67, 67, 67, 60}, {60, 60, 60, 60}},
        {"a held octave leap up", {72, 72, 72, 72, 72}, {60, 60, 60, 72, 72}},
        {"a held octave leap down", {48, 48, 48, 48}, {60, 60, 60, 48}},
        {"a held fifth", {67, 67, 67, 67}, {60, 60, 60, 67}},
        {"a held minor ninth", {73, 73, 73, 73}, {60, 60, 60, 73}},
        {"a fifth whose second frame establishes it", {67, 67, 67}, {60, 67, 67}, {false, true}},
        {"an octave whose first frame establishes it", {72, 72}, {72, 72}, {true}},
        {"an established fifth, then the note again", {67, 60, 60}, {67, 60, 60}, {true, true}},
        {"a near note needs no establishing", {62, 64}, {62, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PitchDetector detector(FixedClock());
        detector.SetHistory({60, 60, 60, 60}, 3);
        ASSERT_EQ(detector.FilterNote(60), 60);
        std::vector<uint8_t> named;
        for (size_t i = 0; i < c.notes.size(); ++i)
            named.push_back(detector.FilterNote(c.notes[i], i < c.established.size() && c.established[i]));
        EXPECT_EQ(named, c.named);
    }
    // A rest is no agreeing entry; four rests in a row are a silence, after which any note is named.
    const std::pair<std::array<uint8_t, 4>, uint8_t> rests[] = {
        {{60, 0, 0, 0}, 60}, {{0, 72, 72, 0}, 60}, {{72, 72, 0, 72}, 72}, {{0, 0, 0, 0}, 72}};
    for (const auto& [history, named] : rests) {
        PitchDetector detector(FixedClock());
        detector.SetHistory({60, 60, 60, 60}, 3);
        ASSERT_EQ(detector.FilterNote(60), 60);
        detector.SetHistory(history, 3);
        EXPECT_EQ(detector.FilterNote(72), named)
            << int(history[0]) << ' ' << int(history[1]) << ' ' << int(history[2]) << ' ' << int(history[3]);
    }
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

// The latest 4,096 samples x(1..4096) of a continuous signal: the long frame, whose newest 2,048
// (x(2049..4096)) are the short one.
struct BufferPair {
    std::vector<int16_t> samples;
    const int16_t* For(const PitchDetector& detector) const { return samples.data() + (detector.LongFft() ? 0 : 2048); }
};

BufferPair Buffers(const std::function<double(int)>& x)
{
    BufferPair pair{std::vector<int16_t>(4096)};
    for (int i = 0; i < 4096; ++i)
        pair.samples[size_t(i)] = static_cast<int16_t>(std::lround(std::clamp(x(1 + i), -32768.0, 32767.0)));
    return pair;
}

// A tone of frequency f with the given amplitudes of harmonics 1, 2, 3, ...
std::function<double(int)> Tone(double f, std::vector<double> amplitudes)
{
    return [f, amplitudes](int i) {
        double v = 0.0;
        for (size_t h = 0; h < amplitudes.size(); ++h)
            v += amplitudes[h] * std::sin(2.0 * std::numbers::pi * f * (h + 1) * i / 11025.0 + 0.3 * h);
        return v;
    };
}

double CentsBetween(double f, double reference) { return 1200.0 * std::log2(f / reference); }

// x scaled so that its largest sample over both buffers is `dbfs` below full scale.
std::function<double(int)> AtPeak(const std::function<double(int)>& x, double dbfs)
{
    double peak = 1e-9;
    for (int i = 0; i < 2 * 2049; ++i)
        peak = std::max(peak, std::abs(x(i)));
    const double gain = 32768.0 * std::pow(10.0, dbfs / 20.0) / peak;
    return [x, gain](int i) { return gain * x(i); };
}

TEST(PeriodFinder, FindsThePeriodAndRejectsNoise)
{
    PeriodFinder finder;
    std::vector<double> x(PeriodWindow);
    struct Case {
        const char* name;
        double f;
        std::vector<double> harmonics;
    };
    const Case tones[] = {
        {"sine 82 Hz", 82.41, {1.0}},
        {"sine 1 kHz", 1000.0, {1.0}},
        {"strong 2nd harmonic", 196.0, {0.3, 1.0, 0.2}},
        {"odd harmonics", 147.0, {0.4, 0.0, 1.0, 0.0, 0.6}},
        {"no fundamental", 220.0, {0.0, 1.0, 0.8, 0.6}},
    };
    for (const Case& c : tones) {
        const auto tone = Tone(c.f, c.harmonics);
        for (int i = 0; i < PeriodWindow; ++i)
            x[i] = 8000.0 * tone(i);
        finder.Compute(x.data());
        const PeriodEstimate e = finder.Estimate();
        ASSERT_TRUE(e.found) << c.name;
        EXPECT_GT(e.clarity, 0.9) << c.name;
        EXPECT_NEAR(CentsBetween(11025.0 / e.period, c.f), 0.0, 10.0) << c.name;
    }
    uint32_t seed = 7;
    for (int i = 0; i < PeriodWindow; ++i) {
        seed = seed * 1664525u + 1013904223u;
        x[i] = static_cast<double>(seed >> 16) - 32768.0;
    }
    finder.Compute(x.data());
    EXPECT_FALSE(finder.Estimate().found) << "white noise";
    std::fill(x.begin(), x.end(), 0.0);
    finder.Compute(x.data());
    EXPECT_FALSE(finder.Estimate().found) << "silence";
}

TEST(Detection, NamesTheFundamentalWhateverHarmonicIsStrongest)
{
    struct Case {
        const char* name;
        double f;
        std::vector<double> harmonics;
    };
    // Tones on which a weighted search over harmonics chose a harmonic: strong 2nd (violin, choir),
    // 3rd and 4th (brass), odd harmonics (clarinet), and a plain sine.
    const Case tones[] = {
        {"sine 110 Hz", 110.0, {1.0}},
        {"sine 880 Hz", 880.0, {1.0}},
        {"strong 2nd", 329.63, {0.3, 1.0, 0.4, 0.2}},
        {"brass", 233.08, {0.2, 0.5, 1.0, 0.9, 0.6}},
        {"clarinet", 146.83, {1.0, 0.05, 0.7, 0.04, 0.5}},
        {"clarinet, weak fundamental", 196.0, {0.3, 0.02, 1.0, 0.02, 0.7}},
        {"low E with harmonics", 82.41, {0.5, 1.0, 0.8, 0.5, 0.3}},
    };
    for (bool longFft : {false, true}) {
        for (const Case& c : tones) {
            PitchDetector detector(FixedClock());
            detector.SetParameters(23, longFft, 3 * 65536.0);
            const BufferPair buffers = Buffers([&](int i) { return 9000.0 * Tone(c.f, c.harmonics)(i); });
            const PitchResult r = detector.GetMidiTone(buffers.For(detector));
            const int expected = static_cast<int>(std::lround(69.0 + 12.0 * std::log2(c.f / 440.0)));
            EXPECT_EQ(r.note, expected) << c.name << (longFft ? " long" : " short");
            EXPECT_NEAR(CentsBetween(r.freq, c.f), 0.0, 2.0) << c.name << (longFft ? " long" : " short");
        }
    }
}

TEST(Detection, SteadyTonesReadWithinHalfACent)
{
    // Frequencies between bins, low notes where a bin is many cents wide included: the top of the
    // peak is found on the transform itself, not by a parabola through whole bins.
    struct Case {
        double f;
        std::vector<double> harmonics;
    };
    const Case tones[] = {
        {82.41, {1.0}},           {84.07, {1.0, 0.5, 0.3}},
        {98.70, {0.6, 1.0, 0.4}}, {103.83, {1.0, 0.05, 0.6, 0.03, 0.4}},
        {130.81, {1.0}},          {207.65, {1.0, 0.7, 0.5, 0.3}},
        {440.00, {1.0, 0.3}},     {1046.50, {1.0}},
    };
    for (bool longFft : {false, true}) {
        for (const Case& c : tones) {
            PitchDetector detector(FixedClock());
            detector.SetParameters(23, longFft, 3 * 65536.0);
            const BufferPair buffers = Buffers(AtPeak(Tone(c.f, c.harmonics), -6.0));
            const PitchResult r = detector.GetMidiTone(buffers.For(detector));
            ASSERT_TRUE(r.toneFound) << c.f;
            EXPECT_NEAR(CentsBetween(r.freq, c.f), 0.0, 0.5) << c.f << (longFft ? " long" : " short");
        }
    }
}

TEST(Detection, AToneWithVibratoReadsAtItsMeanPitchOverTheFrame)
{
    // ±25 cents at 5.5 Hz: a short frame holds about one cycle, so the pitch in its middle may lie
    // 10 cents from the mean over the frame, which is what the singer's note is.
    for (bool longFft : {false, true}) {
        for (double vibratoPhase : {0.0, 1.6, 3.1, 4.7}) {
            for (double f : {110.0, 261.63, 523.25}) {
                std::vector<double> x(2 * 2049), hz(2 * 2049);
                double cycles = 0.0;
                for (int i = 0; i < 2 * 2049; ++i) {
                    hz[size_t(i)] = f
                        * std::pow(2.0,
                                   25.0 / 1200.0 * std::sin(2.0 * std::numbers::pi * 5.5 * i / 11025.0 + vibratoPhase));
                    cycles += hz[size_t(i)] / 11025.0;
                    x[size_t(i)] = 12000.0
                        * (std::sin(2.0 * std::numbers::pi * cycles) + 0.5 * std::sin(4.0 * std::numbers::pi * cycles));
                }
                // The analysed frame: samples 1..4,096 (long) or 2,049..4,096 (short).
                const int first = longFft ? 1 : 2049, last = 4097;
                double mean = 0.0;
                for (int i = first; i < last; ++i)
                    mean += hz[size_t(i)];
                mean /= last - first;
                PitchDetector detector(FixedClock());
                detector.SetParameters(23, longFft, 3 * 65536.0);
                const BufferPair buffers = Buffers([&](int i) { return x[size_t(i)]; });
                const PitchResult r = detector.GetMidiTone(buffers.For(detector));
                ASSERT_TRUE(r.toneFound);
                EXPECT_NEAR(CentsBetween(r.freq, mean), 0.0, 2.0)
                    << f << " Hz, vibrato phase " << vibratoPhase << (longFft ? " long" : " short");
            }
        }
    }
}

TEST(Detection, ADetunedEnsembleReadsNearItsCentre)
{
    // Three voices 35 cents flat, in tune and 20 cents sharp, each with its own colour: the flat
    // voice's third harmonic is the strongest peak of all. The reading stays near the ensemble's
    // centre (its voices' cents weighted by their energy, -14 cents) instead of following one voice.
    struct Voice {
        double cents;
        std::vector<double> harmonics;
    };
    const Voice voices[] = {
        {-35.0, {0.3, 0.4, 1.0, 0.3}},
        {0.0, {0.6, 0.5, 0.3, 0.2}},
        {20.0, {0.5, 0.4, 0.2, 0.2}},
    };
    double energy = 0.0, centre = 0.0;
    for (const Voice& v : voices) {
        double e = 0.0;
        for (double a : v.harmonics)
            e += a * a;
        energy += e;
        centre += e * v.cents;
    }
    centre /= energy;
    for (bool longFft : {false, true}) {
        for (double f : {98.0, 180.77, 246.94}) {
            std::vector<std::function<double(int)>> parts;
            for (const Voice& v : voices)
                parts.push_back(Tone(f * std::pow(2.0, v.cents / 1200.0), v.harmonics));
            const auto ensemble = [&](int i) {
                double sum = 0.0;
                for (const auto& part : parts)
                    sum += part(i);
                return sum;
            };
            PitchDetector detector(FixedClock());
            detector.SetParameters(23, longFft, 3 * 65536.0);
            const BufferPair buffers = Buffers(AtPeak(ensemble, -6.0));
            const PitchResult r = detector.GetMidiTone(buffers.For(detector));
            ASSERT_TRUE(r.toneFound) << f;
            EXPECT_NEAR(CentsBetween(r.freq, f), centre, 15.0) << f << (longFft ? " long" : " short");
        }
    }
}

TEST(Detection, OneSensitivityMeansOneLevelForBothFftSizes)
{
    // Sensitivity 3 (40 × 65,536) takes a sine from about -22.8 dBFS peak on both FFT sizes.
    struct Case {
        double dbfs;
        bool detected;
    };
    for (const Case& c : {Case{-20.0, true}, Case{-26.0, false}}) {
        for (bool longFft : {false, true}) {
            for (double f : {110.0, 440.0, 1000.0}) {
                PitchDetector detector(FixedClock());
                detector.SetParameters(23, longFft, 40 * 65536.0);
                const double amplitude = 32768.0 * std::pow(10.0, c.dbfs / 20.0);
                const BufferPair buffers = Buffers([&](int i) { return amplitude * Tone(f, {1.0})(i); });
                const PitchResult r = detector.GetMidiTone(buffers.For(detector));
                EXPECT_EQ(r.toneFound, c.detected) << c.dbfs << " dBFS " << f << (longFft ? " long" : " short");
            }
        }
    }
}

TEST(Detection, AToneThatBeganWithinTheLongFrameIsJudgedAtItsOwnLevel)
{
    // The long frame holds silence and then the tone in its newest half or its newest quarter: its
    // peaks are a half or less of those of the tone filling the frame, yet the gate takes it from
    // the level from which the short frame takes the same newest 2,048 samples, so that a note
    // after silence is named as soon by both.
    for (int silence : {2048, 3072}) {
        for (double dbfs : {-14.0, -20.0, -26.0}) {
            for (double f : {110.0, 440.0, 1000.0}) {
                const double amplitude = 32768.0 * std::pow(10.0, dbfs / 20.0);
                const BufferPair buffers = Buffers(
                    [&](int i) { return i > silence ? amplitude * Tone(f, {1.0})(i) : 0.0; });
                PitchDetector shortFrame(FixedClock()), longFrame(FixedClock());
                shortFrame.SetParameters(23, false, 40 * 65536.0);
                longFrame.SetParameters(23, true, 40 * 65536.0);
                const bool heard = shortFrame.GetMidiTone(buffers.For(shortFrame)).toneFound;
                EXPECT_EQ(longFrame.GetMidiTone(buffers.For(longFrame)).toneFound, heard)
                    << silence << " samples of silence, " << dbfs << " dBFS " << f;
                if (silence == 2048) {
                    EXPECT_EQ(heard, dbfs >= -20.0) << dbfs << " dBFS " << f;
                }
            }
        }
    }
}

TEST(Detection, AToneThatFollowsAnotherInTheLongFrameIsJudgedAtItsOwnLevel)
{
    // The long frame holds one tone in its older half and the next, as loud, in its newest half: the
    // new tone's peaks are half those of the same tone filling the frame, yet the gate takes it from
    // the level from which it takes that tone, so that a note after a note is named as soon by both
    // FFT sizes.
    for (double dbfs : {-14.0, -20.0, -23.0, -26.0}) {
        for (const auto& [before, after] : {std::pair{220.0, 246.9417}, std::pair{220.0, 329.6276}}) {
            const double amplitude = 32768.0 * std::pow(10.0, dbfs / 20.0);
            const auto earlier = Tone(before, {1.0, 0.5, 0.3});
            const auto next = Tone(after, {1.0, 0.5, 0.3});
            const BufferPair changing = Buffers([&](int i) { return amplitude * (i >= 2048 ? next(i) : earlier(i)); });
            const BufferPair filled = Buffers([&](int i) { return amplitude * next(i); });
            PitchDetector changingFrame(FixedClock()), filledFrame(FixedClock());
            changingFrame.SetParameters(23, true, 40 * 65536.0);
            filledFrame.SetParameters(23, true, 40 * 65536.0);
            const bool heard = filledFrame.GetMidiTone(filled.For(filledFrame)).toneFound;
            EXPECT_EQ(changingFrame.GetMidiTone(changing.For(changingFrame)).toneFound, heard)
                << dbfs << " dBFS, " << before << " then " << after;
        }
    }
}

TEST(Detection, ToneWithItsEnergyAboveTheFourthHarmonicPassesTheDefaultGate)
{
    // A bright brass tone, most of its energy in harmonics 5 to 8, at -12 dBFS peak: the default
    // sensitivity (3) takes it on both FFT sizes, as it takes a sine of that level.
    const std::vector<double> brass{0.05, 0.08, 0.12, 0.2, 0.6, 1.0, 0.9, 0.7, 0.4, 0.25};
    for (bool longFft : {false, true}) {
        for (double f : {116.54, 233.08, 349.23}) {
            PitchDetector detector(FixedClock());
            detector.SetParameters(23, longFft, 40 * 65536.0);
            const BufferPair buffers = Buffers(AtPeak(Tone(f, brass), -12.0));
            const PitchResult r = detector.GetMidiTone(buffers.For(detector));
            EXPECT_TRUE(r.toneFound) << f << (longFft ? " long" : " short");
            EXPECT_NEAR(CentsBetween(r.freq, f), 0.0, 2.0) << f << (longFft ? " long" : " short");
        }
    }
}

TEST(Detection, NoToneOnNoiseAtTheMostSensitiveSetting)
{
    for (bool red : {false, true}) {
        for (bool longFft : {false, true}) {
            PitchDetector detector(FixedClock());
            detector.SetParameters(23, longFft, 3 * 65536.0);
            uint32_t seed = red ? 11 : 5;
            double state = 0.0;
            int named = 0;
            for (int frame = 0; frame < 20; ++frame) {
                std::vector<double> raw(2 * 2049);
                for (double& v : raw) {
                    // Sum of four uniform values: close enough to Gaussian white noise.
                    double w = 0.0;
                    for (int k = 0; k < 4; ++k) {
                        seed = seed * 1664525u + 1013904223u;
                        w += static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
                    }
                    state = red ? 0.995 * state + w : w;
                    v = state;
                }
                double peak = 1e-9;
                for (double v : raw)
                    peak = std::max(peak, std::abs(v));
                const BufferPair buffers = Buffers([&](int i) { return raw[size_t(i)] / peak * 30000.0; });
                named += detector.GetMidiTone(buffers.For(detector)).toneFound;
            }
            EXPECT_EQ(named, 0) << (red ? "red" : "white") << (longFft ? " long" : " short");
        }
    }
}

TEST(Detection, CorrectsThePeriodByTheHarmonicsPresent)
{
    PitchDetector detector(FixedClock());
    detector.SetParameters(23, true, 1.0); // 4,096 points: 2.69 Hz per bin
    auto& x = detector.MutableSpectrum();
    const double binHz = 11025.0 / 4096.0;
    auto peakAt = [&](double hz, double height) {
        const int k = static_cast<int>(std::lround(hz / binHz));
        x[size_t(k) - 1] = x[size_t(k) + 1] = height / 2.0;
        x[size_t(k)] = height;
    };
    // Peaks only at 2 and 4 times 100 Hz: the tone is at 200 Hz.
    x.fill(1.0);
    peakAt(200.0, 1000.0);
    peakAt(400.0, 500.0);
    EXPECT_NEAR(detector.CorrectedFundamental(100.0), 200.0, 1e-9);
    // Peaks at 1 and 3 times 200 Hz, plus 1.5 times: the tone is at 100 Hz.
    x.fill(1.0);
    peakAt(200.0, 1000.0);
    peakAt(300.0, 300.0);
    peakAt(600.0, 500.0);
    EXPECT_NEAR(detector.CorrectedFundamental(200.0), 100.0, 1e-9);
    // A peak at 1.5 times, 30 dB below the strongest, does not count: 200 Hz stays.
    x.fill(1.0);
    peakAt(200.0, 1000.0);
    peakAt(400.0, 800.0);
    peakAt(300.0, 30.0);
    EXPECT_NEAR(detector.CorrectedFundamental(200.0), 200.0, 1e-9);
    // A peak between the harmonics but away from 1.5 times (the spread voices of an ensemble, about
    // 40 cents below it) does not halve it.
    x.fill(1.0);
    peakAt(300.0, 1000.0);
    peakAt(600.0, 900.0);
    peakAt(440.0, 300.0);
    EXPECT_NEAR(detector.CorrectedFundamental(300.0), 300.0, 1e-9);
    // Halving never leads below the lowest pitch looked for (60 Hz): 100 Hz stays.
    x.fill(1.0);
    peakAt(100.0, 1000.0);
    peakAt(150.0, 300.0);
    EXPECT_NEAR(detector.CorrectedFundamental(100.0), 100.0, 1e-9);
}

TEST(TestMode, PureTestToneGivesA4)
{
    PitchDetector detector(FixedClock());
    detector.SetTestMode(true, 440.0);
    const PitchResult r = detector.GetMidiTone(nullptr);
    EXPECT_EQ(r.note, 69);
    EXPECT_TRUE(r.toneFound);
    EXPECT_LE(std::abs(r.cents), 3);
    EXPECT_NEAR(r.freq, 440.0, 440.0 * 0.002);
    // The phase advances by N per call, so successive calls see a continuous tone.
    const PitchResult again = detector.GetMidiTone(nullptr);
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
        detector.GetMidiTone(nullptr);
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
        c4 = detector.GetMidiTone(nullptr);
    ASSERT_EQ(c4.note, 60);
    // An octave down, which one frame does not establish (C4 sounds on in it as C3's second harmonic).
    detector.SetTestMode(true, 130.8128 * std::pow(2.0, -30.0 / 1200.0));
    const PitchResult jump = detector.GetMidiTone(nullptr);
    EXPECT_EQ(jump.note, 60);
    EXPECT_EQ(jump.cents, c4.cents);
    EXPECT_EQ(jump.freq, c4.freq);
}

// The frames, one every 512 samples, the detector takes after x's sample `onset` to name `key`
// (-1: not within a second).
int FramesToName(PitchDetector& detector, const std::function<double(int)>& x, int onset, int key)
{
    const int n = detector.FftSize();
    std::vector<int16_t> frame(size_t(n), 0);
    int after = 0;
    for (int end = n; end <= onset + 11025; end += 512) {
        for (int k = 0; k < n; ++k)
            frame[size_t(k)] = static_cast<int16_t>(std::lround(std::clamp(x(end - n + k), -32768.0, 32767.0)));
        const uint8_t note = detector.GetMidiTone(frame.data()).note;
        if (end > onset) {
            ++after;
            if (note == key)
                return after;
        }
    }
    return -1;
}

TEST(NoteFilter, BuffersWithoutAToneKeepTheNoteThenCountAsRests)
{
    // After a held C4 the tone stops for a number of buffers. The client is told of a rest from the
    // third on: the first two keep C4, so that a held note whose level dips for a moment is not
    // ended and held again, and they enter the history as C4. The others enter it as rests; four of
    // them are a silence, after which a G4 that no frame establishes is named at once; before, it is
    // a jump from C4.
    const std::vector<int16_t> silence(4096, 0);
    for (int rests = 0; rests <= 7; ++rests) {
        SCOPED_TRACE(rests);
        PitchDetector detector(FixedClock());
        detector.SetTestMode(true, 261.6256);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(detector.GetMidiTone(nullptr).note, 60);
        detector.SetTestMode(false, 0.0);
        for (int i = 0; i < rests; ++i)
            EXPECT_EQ(detector.GetMidiTone(silence.data()).note, i < 2 ? 60 : 0) << "rest " << i;
        // The history's entries: the four C4s, then a C4 for each buffer that kept it and a rest for
        // each other.
        std::vector<uint8_t> entries(4, 60);
        for (int i = 0; i < rests; ++i)
            entries.push_back(i < 2 ? 60 : 0);
        std::array<uint8_t, 4> history = detector.History();
        std::array<uint8_t, 4> last{};
        std::copy(entries.end() - 4, entries.end(), last.begin());
        std::sort(history.begin(), history.end());
        std::sort(last.begin(), last.end());
        EXPECT_EQ(history, last);
        EXPECT_EQ(detector.FilterNote(67), rests >= 6 ? 67 : 60);
    }
}

TEST(NoteFilter, PassingToneBetweenHeldNotesIsNotNamed)
{
    // A C4 held for a second, then G4 for 0.1 s and C4 again, at two places of G4's start within a
    // hop: G4 is never named, with or without a silence of 0.23 s before it in which C4 died away (the
    // frames that hear the silence keep C4 or are rests, and neither agrees with G4). Held, G4 is
    // named.
    const auto c4 = Tone(261.6256, {9000.0, 4500.0, 2700.0});
    const auto g4 = Tone(391.9954, {9000.0, 4500.0, 2700.0});
    for (bool longFft : {false, true})
        for (int gap : {0, 2500})
            for (int offset = 0; offset < 512; offset += 256) {
                SCOPED_TRACE(::testing::Message()
                             << (longFft ? "long" : "short") << ", gap " << gap << ", offset " << offset);
                const int onset = 11025 + offset, end = onset + 1102;
                auto before = [&](int i) { return i < onset - gap ? c4(i) : 0.0; };
                PitchDetector passing(FixedClock());
                passing.SetParameters(23, longFft, 1.2);
                EXPECT_EQ(FramesToName(
                              passing, [&](int i) { return i < onset ? before(i)
                                                        : i < end    ? g4(i)
                                                                     : c4(i - end); },
                              onset, 67),
                          -1);
                PitchDetector held(FixedClock());
                held.SetParameters(23, longFft, 1.2);
                EXPECT_GT(FramesToName(
                              held, [&](int i) { return i < onset ? before(i) : g4(i); }, onset, 67),
                          0);
            }
}

TEST(NoteFilter, APassingToneAfterANoteThatDiedAwayBelowTheGateIsNotNamed)
{
    // A struck C4 dies away: half a second after its attack it has fallen below the gate of the
    // default sensitivity, but its period is still heard. It is no silence: G4 for 0.1 s after it, then
    // C4 struck again, is not named, as it is not after a C4 held on. Held, G4 is named; and after a
    // real silence a G4 is named as soon as after a note that died away.
    constexpr double Gate = 40 * 65536.0; // the program's default sensitivity
    const auto c4 = Tone(261.6256, {9000.0, 4500.0, 2700.0});
    const auto g4 = Tone(391.9954, {9000.0, 4500.0, 2700.0});
    const auto dying = [&](int i) { return c4(i) * std::exp(-std::max(0, i - 2756) / 1500.0); };
    for (bool longFft : {false, true})
        for (int offset = 0; offset < 512; offset += 256) {
            SCOPED_TRACE(::testing::Message() << (longFft ? "long" : "short") << ", offset " << offset);
            const int onset = 11025 + offset, end = onset + 1102;
            // C4 is named, and the frames just before G4 name no tone: C4 is below the gate.
            PitchDetector alone(FixedClock());
            alone.SetParameters(23, longFft, Gate);
            std::vector<int16_t> frame(size_t(alone.FftSize()));
            std::vector<int> notes;
            for (int last = alone.FftSize(); last <= onset; last += 512) {
                for (int k = 0; k < alone.FftSize(); ++k)
                    frame[size_t(k)] = static_cast<int16_t>(std::lround(dying(last - alone.FftSize() + k)));
                notes.push_back(alone.GetMidiTone(frame.data()).note);
            }
            ASSERT_GE(notes.size(), 8u);
            EXPECT_EQ(notes.front(), 60);
            ASSERT_EQ(std::vector<int>(notes.end() - 4, notes.end()), std::vector<int>(4, 0));

            PitchDetector passing(FixedClock());
            passing.SetParameters(23, longFft, Gate);
            EXPECT_EQ(
                FramesToName(
                    passing, [&](int i) { return i < onset ? dying(i)
                                              : i < end    ? g4(i)
                                                           : c4(i - end); }, onset, 67),
                -1);
            PitchDetector held(FixedClock());
            held.SetParameters(23, longFft, Gate);
            const int afterDying = FramesToName(
                held, [&](int i) { return i < onset ? dying(i) : g4(i); }, onset, 67);
            EXPECT_GT(afterDying, 0);
            PitchDetector quiet(FixedClock());
            quiet.SetParameters(23, longFft, Gate);
            const int afterSilence = FramesToName(
                quiet, [&](int i) { return i < onset - 5512 ? c4(i)
                                        : i < onset         ? 0.0
                                                            : g4(i); }, onset, 67);
            EXPECT_GT(afterSilence, 0);
            EXPECT_LE(afterSilence, afterDying);
        }
}

TEST(NoteFilter, AnOctaveLeapFromANoteThatEndsIsNamedNoLaterThanAFifth)
{
    // A3 held for a second, then it stops and a note above it sounds: the frames that hear the new
    // fundamental grow as A3's ends make an octave no slower to name than a fifth.
    const int onset = 11025 + 200;
    for (bool longFft : {false, true}) {
        auto framesFor = [&](double f, int key) {
            PitchDetector detector(FixedClock());
            detector.SetParameters(23, longFft, 1.2);
            const auto a3 = Tone(220.0, {9000.0, 4500.0, 2700.0});
            const auto next = Tone(f, {9000.0, 4500.0, 2700.0});
            return FramesToName(
                detector, [&](int i) { return i < onset ? a3(i) : next(i); }, onset, key);
        };
        const int fifth = framesFor(329.6276, 64);
        ASSERT_GT(fifth, 0);
        EXPECT_GT(framesFor(440.0, 69), 0);
        EXPECT_LE(framesFor(440.0, 69), fifth) << (longFft ? "long" : "short");
    }
}

TEST(NoteFilter, AFundamentalThatFadesSlowlyDoesNotMakeItsOctaveALeap)
{
    // A2 whose fundamental fades to a fiftieth over two seconds while its second and fourth
    // harmonics hold: the frames come to read A3, whose fundamental grows against A2's by far less
    // than a new note's does, and the filter wants a fourth frame of it, as for any jump that its
    // frames do not establish.
    PitchDetector detector(FixedClock());
    const int n = detector.FftSize();
    std::vector<int16_t> frame(static_cast<size_t>(n));
    int firstRead = -1, named = -1;
    for (int end = n, call = 0; end < 3 * 11025 && named < 0; end += 512, ++call) {
        for (int k = 0; k < n; ++k) {
            const int i = end - n + k;
            const double t = i / 11025.0;
            const double fundamental = std::pow(0.02, std::min(t, 2.0) / 2.0);
            frame[size_t(k)] = static_cast<int16_t>(
                std::lround(Tone(110.0, {9000.0 * fundamental, 9000.0, 0.0, 4500.0})(i)));
        }
        const uint8_t note = detector.GetMidiTone(frame.data()).note;
        const auto& history = detector.History();
        if (firstRead < 0 && std::find(history.begin(), history.end(), 57) != history.end())
            firstRead = call;
        if (note == 57)
            named = call;
    }
    ASSERT_GE(firstRead, 0) << "the fading fundamental is never read an octave up";
    EXPECT_EQ(named - firstRead, 3);
}

TEST(NoteFilter, AnOctaveAboveANoteThatRingsOnIsNamedWhileItRings)
{
    // A2 held for a second, then A3 begins while A2 rings on, fading by 10 dB in 0.2 s (a plucked
    // string released over the next note). A2's fundamental keeps the period of the whole at A2's,
    // but the even harmonics of A2, on which all of A3's lie, outgrow its odd ones: A3 is named within
    // 0.3 s (six frames), with either transform, at several places of its start within a hop, and
    // stays named over the next 0.5 s while A2 rings on.
    const auto a2 = Tone(110.0, {9000.0, 3000.0, 3000.0, 1000.0, 900.0});
    const auto a3 = Tone(220.0, {9000.0, 4500.0, 3000.0});
    for (bool longFft : {false, true})
        for (int offset = 0; offset < 512; offset += 128) {
            SCOPED_TRACE(::testing::Message() << (longFft ? "long" : "short") << ", offset " << offset);
            const int onset = 11025 + offset;
            auto x = [&](int i) {
                if (i < onset)
                    return a2(i);
                const double release = std::pow(10.0, -0.5 * (i - onset) / 2205.0);
                return release * a2(i) + a3(i);
            };
            PitchDetector detector(FixedClock());
            detector.SetParameters(23, longFft, 1.2);
            const int n = detector.FftSize();
            std::vector<int16_t> frame(static_cast<size_t>(n));
            std::vector<uint8_t> notes; // the notes named by the frames that end after the onset
            for (int end = n; end <= onset + 11025 / 2 + 2048; end += 512) {
                for (int k = 0; k < n; ++k)
                    frame[size_t(k)] = static_cast<int16_t>(std::lround(x(end - n + k)));
                const uint8_t note = detector.GetMidiTone(frame.data()).note;
                if (end > onset)
                    notes.push_back(note);
            }
            const auto first = std::find(notes.begin(), notes.end(), 57);
            ASSERT_NE(first, notes.end());
            EXPECT_LT(first - notes.begin(), 6);
            EXPECT_TRUE(std::all_of(first, notes.end(), [](uint8_t note) { return note == 57; }));
        }
}

TEST(NoteFilter, AHeldNoteWhosePartialsChangeIsNotReadAnOctaveUp)
{
    // The balance of A2's even harmonics against its odd ones rises by far more than 12 dB within a
    // quarter of a second, but no tone an octave above begins, and A3 is never named: A2's odd
    // harmonics beat (the voices of an ensemble), falling nearly to nothing four times a second while
    // its even ones hold; or its second partial alone swells by 28 dB in 0.1 s as its fundamental
    // decays (as a piano string's may).
    const double amplitudes[] = {9000.0, 4500.0, 4000.0, 1500.0, 1500.0, 700.0};
    auto a2 = [&](int i, const std::function<double(int, double)>& gain) {
        const double t = i / 11025.0;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += gain(h, t) * amplitudes[h - 1] * std::sin(2.0 * std::numbers::pi * 110.0 * h * t + 0.3 * h);
        return v;
    };
    const std::pair<const char*, std::function<double(int, double)>> cases[] = {
        {"beating odd harmonics",
         [](int h, double t) {
             return h % 2 == 1 ? 0.05 + 0.95 * std::abs(std::cos(2.0 * std::numbers::pi * t)) : 1.0;
         }},
        {"a swelling second partial",
         [](int h, double t) {
             const double swell = std::clamp((t - 0.5) / 0.1, 0.0, 1.0);
             return h == 2 ? 0.1 + 2.4 * swell : h == 1 ? 1.0 - 0.5 * swell : 1.0;
         }},
    };
    for (const auto& [what, gain] : cases)
        for (bool longFft : {false, true}) {
            SCOPED_TRACE(::testing::Message() << what << ", " << (longFft ? "long" : "short"));
            PitchDetector detector(FixedClock());
            detector.SetParameters(23, longFft, 1.2);
            EXPECT_EQ(FramesToName(
                          detector, [&](int i) { return a2(i, gain); }, 0, 57),
                      -1);
        }
}

// The notes the detector names, one frame every 512 samples of x, for the frames that end within
// [from, to).
std::vector<uint8_t> NotesNamed(PitchDetector& detector, const std::function<double(int)>& x, int from, int to)
{
    const int n = detector.FftSize();
    std::vector<int16_t> frame(static_cast<size_t>(n));
    std::vector<uint8_t> notes;
    for (int end = n; end < to; end += 512) {
        for (int k = 0; k < n; ++k)
            frame[size_t(k)] = static_cast<int16_t>(std::lround(std::clamp(x(end - n + k), -32768.0, 32767.0)));
        const uint8_t note = detector.GetMidiTone(frame.data()).note;
        if (end >= from)
            notes.push_back(note);
    }
    return notes;
}

// Whether `key` is among the first `frames` notes of `named`, and every note after it is `key`.
::testing::AssertionResult NamedWithinAndHeld(const std::vector<uint8_t>& named, uint8_t key, long frames)
{
    const auto first = std::find(named.begin(), named.end(), key);
    if (first == named.end())
        return ::testing::AssertionFailure() << int(key) << " is never named";
    if (first - named.begin() >= frames)
        return ::testing::AssertionFailure() << int(key) << " is first named in frame " << (first - named.begin());
    if (!std::all_of(first, named.end(), [key](uint8_t note) { return note == key; }))
        return ::testing::AssertionFailure() << int(key) << " is not named on";
    return ::testing::AssertionSuccess();
}

// `low` alone until `onset`, then `high` over it while `low` dies away at `dbPerSecond`.
template <class Low, class High>
std::function<double(int)> OverADyingNote(Low low, High high, int onset, double dbPerSecond)
{
    return [=](int i) {
        if (i < onset)
            return low(i);
        return std::pow(10.0, -dbPerSecond * (i - onset) / 11025.0 / 20.0) * low(i) + high(i);
    };
}

TEST(NoteFilter, ALowNoteWhoseOddHarmonicsSoundOnIsNotReadAnOctaveUp)
{
    // A2 as a plucked string may sound: over its first second its fundamental fades from its second
    // harmonic's level to 23 dB below it, and its third harmonic from half of it to 22 dB below, so
    // that the second harmonic's period takes over the frames. Its odd harmonics still sound, 16 dB
    // below its even ones, and A3 is never named. When A3 begins at 1.5 s, and A2 dies away under it
    // (60 or 20 dB a second) or rings on, A3 is named within 0.3 s (six frames) and stays named.
    const int onset = 3 * 11025 / 2;
    auto a2 = [](int i) {
        const double t = i / 11025.0, k = std::min(t, 1.0);
        const double amplitudes[] = {6000.0 * std::pow(0.07, k), 6000.0, 3000.0 * std::pow(0.16, k), 900.0, 150.0};
        double v = 0.0;
        for (int h = 1; h <= 5; ++h)
            v += amplitudes[h - 1] * std::sin(2.0 * std::numbers::pi * 110.0 * h * t + 0.3 * h);
        return v;
    };
    const auto a3 = Tone(220.0, {6000.0, 3000.0, 2000.0});
    const struct {
        const char* what;
        bool step;
        double release; // dB a second at which A2 dies away from the onset
    } cases[] = {{"alone", false, 0.0},
                 {"A3 over A2 dying away fast", true, 60.0},
                 {"A3 over A2 dying away slowly", true, 20.0},
                 {"A3 over A2 ringing on", true, 0.0}};
    for (const auto& c : cases)
        for (bool longFft : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.what << ", " << (longFft ? "long" : "short"));
            const std::function<double(int)> x = c.step ? OverADyingNote(a2, a3, onset, c.release)
                                                        : std::function<double(int)>(a2);
            PitchDetector detector(FixedClock());
            detector.SetParameters(23, longFft, 1.2);
            const std::vector<uint8_t> before = NotesNamed(detector, x, 0, onset + 1);
            EXPECT_EQ(std::count(before.begin(), before.end(), 57), 0);
            EXPECT_EQ(before.back(), 45);
            if (!c.step)
                continue;
            const std::vector<uint8_t> after = NotesNamed(detector, x, onset + 1, onset + 11025);
            EXPECT_TRUE(NamedWithinAndHeld(after, 57, 6));
        }
}

TEST(NoteFilter, AnOctaveAboveALowNoteThatDiesAwayIsNamedOnceItsOddHarmonicsFall)
{
    // C2, E2 and A2 with a weak fundamental (14 dB below the second harmonic, as a plucked string's),
    // held for a second; then the note an octave above begins and the low note dies away under it at
    // 60 dB a second. The low note's fundamental hides under the new note's partials that leak into
    // it, but its odd harmonics fall away: the octave is named within 0.37 s (eight frames), with
    // either transform, and stays named.
    const int onset = 11025;
    for (const auto& [f, key] : {std::pair{65.406, 48}, std::pair{82.407, 52}, std::pair{110.0, 57}})
        for (bool longFft : {false, true}) {
            SCOPED_TRACE(::testing::Message() << f << " Hz, " << (longFft ? "long" : "short"));
            const auto low = Tone(f, {1200.0, 6000.0, 3000.0, 900.0, 600.0});
            const auto high = Tone(2.0 * f, {6000.0, 3000.0, 2000.0});
            const auto x = OverADyingNote(low, high, onset, 60.0);
            PitchDetector detector(FixedClock());
            detector.SetParameters(23, longFft, 1.2);
            ASSERT_EQ(NotesNamed(detector, x, 0, onset + 1).back(), key - 12);
            const std::vector<uint8_t> after = NotesNamed(detector, x, onset + 1, onset + 11025);
            EXPECT_TRUE(NamedWithinAndHeld(after, key, 8));
        }
}

TEST(NoteFilter, ABrightOctaveAboveWhosePeriodFallsBetweenSamplesIsNamedAsTheNoteBelowEnds)
{
    // F3 held for a second, then F4, and F3 released under it 23 ms later, dying away at 200 or
    // 400 dB a second; both notes bright (fourteen strong harmonics), as a trumpet's. F4's period,
    // 31.6 samples, falls between two lags, at which its upper harmonics lie far out of phase: the
    // period of many a 512-sample quarter of F4 alone is read at twice its own, as F3's. F3's odd
    // harmonics are gone there, and the quarter holds F4: F4 is named within 0.28 s (six frames) with
    // the short transform, within 0.46 s (ten frames) with the long one, which hears F3 longer, and
    // stays named.
    const std::vector<double> amplitudes{3000.0, 4000.0, 4500.0, 4500.0, 4500.0, 4500.0, 4000.0,
                                         4000.0, 4000.0, 3500.0, 3500.0, 3000.0, 3000.0, 3000.0};
    const auto f3 = Tone(174.61, amplitudes);
    const auto f4 = Tone(349.23, amplitudes);
    const int onset = 11025 + 300;
    for (double release : {200.0, 400.0})
        for (bool longFft : {false, true}) {
            SCOPED_TRACE(::testing::Message() << release << " dB/s, " << (longFft ? "long" : "short"));
            auto x = [&](int i) {
                const double t = (i - onset - 250) / 11025.0;
                return (t < 0.0 ? 1.0 : std::pow(10.0, -release * t / 20.0)) * f3(i) + (i < onset ? 0.0 : f4(i));
            };
            PitchDetector detector(FixedClock());
            detector.SetParameters(23, longFft, 1.2);
            const std::vector<uint8_t> after = NotesNamed(detector, x, onset + 1, onset + 11025);
            EXPECT_TRUE(NamedWithinAndHeld(after, 65, longFft ? 10 : 6));
        }
}

TEST(NoteFilter, AnOctaveAboveWhoseFundamentalCancelsTheNoteBelowsSecondHarmonicIsNamedAtItsAttack)
{
    // E flat 3 as a nylon string sounds (strong odd harmonics, next to nothing on the sixth and
    // eighth) held for a second, then E flat 4, whose fundamental lies on E flat 3's second harmonic
    // at one frequency, while E flat 3 dies away under it at 40 dB a second: the frames read E flat 3
    // for a while. In opposite phase the two cancel, and the even harmonics of E flat 3 outgrow its
    // odd ones as a sum by 12 dB in no two frames in a row, as they do in phase; E flat 4's third and
    // fourth harmonics rise on E flat 3's sixth and eighth by over 24 dB either way. E flat 4 is named
    // within 0.23 s (five frames), in either phase, with either transform, at several places of its
    // start within a hop, and stays named.
    const double f = 155.563;
    const auto low = Tone(f, {6000.0, 3900.0, 2600.0, 900.0, 140.0, 130.0, 780.0, 80.0});
    for (double phase : {0.0, std::numbers::pi})
        for (bool longFft : {false, true})
            for (int offset = 0; offset < 512; offset += 128) {
                SCOPED_TRACE(::testing::Message()
                             << "phase " << phase << ", " << (longFft ? "long" : "short") << ", offset " << offset);
                auto high = [f, phase](int i) {
                    const double amplitudes[] = {3600.0, 2700.0, 7200.0, 2000.0};
                    // Each partial in the phase of the note below's harmonic it lies on (see Tone), the
                    // fundamental shifted by `phase`.
                    double v = 0.0;
                    for (int h = 1; h <= 4; ++h)
                        v += amplitudes[h - 1]
                            * std::sin(2.0 * std::numbers::pi * 2.0 * f * h * i / 11025.0 + 0.3 * (2 * h - 1)
                                       + (h == 1 ? phase : 0.0));
                    return v;
                };
                const int onset = 11025 + offset;
                const auto x = OverADyingNote(low, high, onset, 40.0);
                PitchDetector detector(FixedClock());
                detector.SetParameters(23, longFft, 1.2);
                ASSERT_EQ(NotesNamed(detector, x, 0, onset + 1).back(), 51);
                const std::vector<uint8_t> after = NotesNamed(detector, x, onset + 1, onset + 11025);
                EXPECT_TRUE(NamedWithinAndHeld(after, 63, 5));
            }
}

// A General MIDI instrument (FluidR3) rendered at 11,025 Hz, 16-bit little-endian mono: one note
// alone for half a second, then, from sample 5,512, the note an octave above it, the earlier note
// released under it within 50 ms, as a player plays legato; 13,229 samples in all.
std::vector<int16_t> RenderedOctaveUp(const std::string& name)
{
    std::ifstream file(std::string(KV_TEST_DATA) + "/sound/" + name, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i])
                                          | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return samples;
}

TEST(NoteFilter, AnOctaveUpOnRenderedInstrumentsIsNamedWithinAFewFrames)
{
    // At the program's default sensitivity, with either transform, the note an octave up is named
    // within a few frames of its start, and no other note after it:
    // - a nylon guitar, A sharp 3 to A sharp 4: the earlier note has died away below the gate, and
    //   the new note's attack, loud while the period is still the earlier note's, names it. It then
    //   rings on: its fundamental's peak stays within 20 dB of the new note's harmonics, but its odd
    //   harmonics have fallen away and no longer take the new note's period back to it;
    // - choir aahs, C3 to C4: a slow attack over a slow release, the earlier note's partials
    //   lingering in the frames that already hold the new note's period alone;
    // - a trumpet, F3 to F4, whose period is read at twice its own, as the earlier note's: the long
    //   transform's older half, which still holds the earlier note, does not decide the octave.
    constexpr int Onset = 5512;
    const struct {
        const char* file;
        uint8_t before;
        uint8_t key;
        long frames;
    } cases[] = {
        {"octave_up_nylon_guitar.raw", 58, 70, 6},
        {"octave_up_choir_aahs.raw", 48, 60, 8},
        {"octave_up_trumpet.raw", 53, 65, 6},
    };
    for (const auto& c : cases) {
        const std::vector<int16_t> samples = RenderedOctaveUp(c.file);
        ASSERT_EQ(samples.size(), 13229u) << c.file;
        const auto x = [&](int i) { return i >= 0 && i < int(samples.size()) ? double(samples[size_t(i)]) : 0.0; };
        for (bool longFft : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.file << ", " << (longFft ? "long" : "short"));
            PitchDetector detector(FixedClock());
            detector.SetParameters(23, longFft, 40 * 65536.0);
            const std::vector<uint8_t> before = NotesNamed(detector, x, 0, Onset + 1);
            EXPECT_EQ(std::count(before.begin(), before.end(), c.key), 0);
            const std::vector<uint8_t> after = NotesNamed(detector, x, Onset + 1, int(samples.size()) + 1);
            ASSERT_FALSE(after.empty());
            EXPECT_TRUE(std::all_of(after.begin(), after.end(),
                                    [&](uint8_t note) { return note == 0 || note == c.before || note == c.key; }));
            const auto first = std::find(after.begin(), after.end(), c.key);
            if (first == after.end()) {
                ADD_FAILURE() << int(c.key) << " is never named";
                continue;
            }
            EXPECT_LT(first - after.begin(), c.frames);
            EXPECT_TRUE(std::all_of(first, after.end(), [&](uint8_t note) { return note == c.key || note == 0; }));
        }
    }
}

TEST(Level, PitchLevelIsClampedTo100)
{
    PitchDetector detector(FixedClock());
    std::vector<int16_t> noise(4096);
    uint32_t seed = 1;
    for (auto& s : noise) {
        seed = seed * 1664525u + 1013904223u;
        s = (seed >> 31) ? 32767 : -32767;
    }
    const PitchResult r = detector.GetMidiTone(noise.data());
    EXPECT_EQ(r.level, 100);
    std::vector<int16_t> silence(4096, 0);
    EXPECT_EQ(detector.GetMidiTone(silence.data()).level, 1); // the floor of 1,934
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
