// Pitch detection of one capture buffer. The period comes from the time domain (PeriodFinder); the
// peaks of harmonics 1 to 4 in the windowed FFT check it and give the frequency; a gate on the peaks
// against the sensitivity threshold; note and cents against the concert pitch; the note filter.
#pragma once

#include "fft.h"
#include "period_finder.h"

#include <array>
#include <cstdint>
#include <functional>

namespace kv::tonescan {

inline constexpr int SampleRate = 11025;
inline constexpr int PitchFrameSamples = 2048; // the short frame; the long one is twice as long
inline constexpr int MaxFftSize = 4096;
inline constexpr int PowerSpectrumSize = 4097;
inline constexpr int LevelHarmonics = 10;    // harmonics counted by the level gate
inline constexpr int PartWindowLength = 512; // samples of the windows MeanFrequency follows a partial in
inline constexpr int BalanceHarmonics = 8;   // harmonics whose even/odd balance tells an octave above a note

// x rounded to the nearest integer, halves to even.
int64_t RoundHalfEven(double x);

struct MidiTone {
    uint8_t note = 0;
    int32_t cents = 0;
};

// Note and cents of frequency f against concert pitch a (Hz of MIDI note 69). Outside 9 < f < 12,500
// the result is note 0, cents 0. `ok` is false when the arithmetic fails (a concert pitch of 0).
MidiTone FreqToMidi(double f, double a, bool* ok = nullptr);

// What one call of GetMidiTone found.
// The refined peak of one harmonic in the magnitude spectrum.
struct HarmonicPeak {
    bool found = false;
    double bin = 0.0;       // fractional bin of the peak
    double magnitude = 0.0; // its height on the parabola through the log magnitudes
};

struct PitchResult {
    uint8_t note = 0;       // 0 = no tone
    bool toneFound = false; // a tone passed the gate: cents and freq are valid
    int32_t cents = 0;
    double freq = 0.0;
    int32_t level = 0;  // input level 0..100 for the level meter
    bool error = false; // the analysis failed (see GetMidiTone)
};

class PitchDetector {
public:
    using ClockMs = std::function<int64_t()>;

    explicit PitchDetector(ClockMs clock);

    void SetParameters(int32_t onsetThreshold, bool longFft, double peakThreshold);
    void Set4Harmonics(double w1, double w2, double w3, double w4);
    void SetConcertPitch(double hz) { concertPitch_ = hz; }
    void SetTestMode(bool on, double frequency);
    void ResetTestPhase() { testPhase_ = 0; }
    void ClearHistory();
    // A new capture period: the note of the last one is not kept over its first frames without a tone.
    void ForgetReported()
    {
        lastReported_ = 0;
        framesWithoutTone_ = 0;
    }

    bool LongFft() const { return fftFactor_ == 2; }
    int FftSize() const { return 2048 * fftFactor_; }
    int HighestBin() const { return FftSize() / 2 - 1; }
    int32_t OnsetThreshold() const { return onsetThreshold_; }
    double PeakThreshold() const { return peakThreshold_; }
    double Weight(int k) const { return weights_[k]; }
    double ConcertPitch() const { return concertPitch_; }
    bool TestMode() const { return testMode_; }

    // Analyses `frame`: FftSize() contiguous samples, oldest first (may be null in test mode). A call
    // that takes more than 100 ms on the clock switches to the short FFT for good. A failed analysis
    // (an invalid concert pitch) gives error = true.
    PitchResult GetMidiTone(const int16_t* frame);

    // The note filter. The first note, one after a silence (four rests), and a jump from the note
    // named last that its frame establishes (`established`: the new tone fills the newest 2,048
    // samples, see NewToneHeld) are named at once. Otherwise the previous accepted note stands until
    // two of the last four history entries agree with a note within four semitones of it (rests are
    // no agreeing entries), three with another. GetMidiTone records a buffer without a tone in the
    // history as 0 (a rest), or as the note it keeps for the client, or as the note named last while
    // that note's period is still heard below the gate (the note dying away).
    uint8_t FilterNote(uint8_t note, bool established = false);
    const std::array<uint8_t, 4>& History() const { return history_; }
    void SetHistory(const std::array<uint8_t, 4>& history, int index);
    uint8_t LastAccepted() const { return lastAccepted_; }

    // Magnitude spectrum of the latest FFT (bins 0..N/2 meaningful).
    const std::array<double, PowerSpectrumSize>& PowerSpectrum() const { return magnitudes_; }

    struct CompareData {
        int32_t note = 0;
        int32_t cents = 0;
        int32_t peakBin = 0;
        double freq = 0.0;
    };
    const CompareData& Compare() const { return compare_; }

    // The weighted harmonic sum of the current spectrum: best sum and the bin of the fourth harmonic.
    // It no longer decides the note; it gives the comparison values of `getcomparedata`.
    void HarmonicSearch(double& best, int& bin) const;
    // The highest local maximum of the spectrum within about ±50 cents (at least ±2 bins) of
    // fractional bin `centre`, refined by a parabola through the log magnitudes.
    HarmonicPeak PeakNear(double centre) const;
    // Peaks of harmonics 1..4 of frequency f (index 0 = the fundamental).
    std::array<HarmonicPeak, 4> HarmonicPeaks(double f) const;
    // The fundamental that the harmonics of the period's frequency f0 point to: f0 times the greatest
    // common divisor of the harmonics present (within 20 dB of the strongest), or, when that is 1,
    // f0 / 2 when a peak is present at 0.5 or 1.5 times f0 (within 25 cents of its place) and f0 / 2
    // is not below the lowest pitch (and `mayHalve`).
    double CorrectedFundamental(double f0, bool mayHalve = true) const;
    // The level of the tone at f for the gate: the peaks of harmonics 1..4 (`peaks`), and those of
    // harmonics 5..LevelHarmonics within 20 dB of the strongest harmonic.
    double ToneLevel(double f, const std::array<HarmonicPeak, 4>& peaks) const;
    // The tone's frequency from the present harmonics' peaks: the fundamental's own peak when it
    // agrees with the power-weighted mean of all present harmonics' estimates, else that mean.
    double ToneFrequency(const std::array<HarmonicPeak, 4>& peaks, const std::array<bool, 4>& present) const;
    // The mean frequency over the frame of the partial near f (within about a bin of the short
    // windows it is followed in): a tone whose pitch moves within the frame (vibrato) is read at the
    // mean of its pitch over the frame, not at the pitch in the frame's middle.
    double MeanFrequency(double f) const;
    double MeanMagnitude() const;
    // The power of the windowed frame's transform at fractional bins bin - spacing, bin and
    // bin + spacing, and the bin of the top of the peak near `bin` (within about a tenth of a bin),
    // found on that transform.
    std::array<double, 3> PowersAround(double bin, double spacing) const;
    double RefinedBin(double bin) const;
    std::array<double, PowerSpectrumSize>& MutableSpectrum() { return magnitudes_; }

private:
    void BuildWindow();
    void LoadInput(const int16_t* frame);
    void UpdateCompareData(int bin);
    void Record(uint8_t note);             // the next entry of the note history
    bool IsOctaveJump(uint8_t note) const; // one or two octaves from the last accepted note
    // The magnitude of the partial at f in each quarter of the newest 2,048 samples, oldest first.
    std::array<double, 4> QuarterMagnitudes(double f) const;
    // Whether the tone of frequency f, a jump from the note named last, fills the newest 2,048 samples
    // (and, an octave or two from that note, `octave`, has grown against it).
    bool NewToneHeld(double f, bool octave);
    // Whether a frame read as the note named last, of frequency f, holds the note an octave above it
    // begun while that note sounds on.
    bool OctaveAboveBegun(double f) const;
    // The sums of the magnitudes of the odd and of the even harmonics among the first BalanceHarmonics
    // of f in the oldest and in the newest quarter of the newest 2,048 samples.
    struct HarmonicBalance {
        double oddOldest = 0.0;
        double oddNewest = 0.0;
        double evenOldest = 0.0;
        double evenNewest = 0.0;
    };
    HarmonicBalance Balance(double f) const;
    // Whether the note named last, of harmonics balanced as `b`, sounds on in a frame read an octave
    // above it.
    static bool LowerNoteSoundsOn(const HarmonicBalance& b);
    // Whether the note an octave above the note of frequency f, named so while f rings on, still
    // outweighs it and f has not been struck again.
    bool OctaveAboveHolds(double f) const;
    // The magnitudes of the first BalanceHarmonics harmonics of f in the given quarter of the newest
    // 2,048 samples (0 for those too high to look at).
    std::array<double, BalanceHarmonics> QuarterHarmonics(double f, int quarter) const;
    // The transform at frequency f of the PartWindowLength samples from x in their Hann window, its
    // phase against the time of the frame, in which x begins at sample `start`.
    Complex PartPhasor(const double* x, double f, int start) const;
    void KeepLastAccepted(PitchResult& result) const; // the result gives the last accepted note
    // The factor that lifts the level of a tone in the newest part of the long frame to its own.
    double NewestShare() const;
    // The frequency of the period of `length` samples, 0 when none is found.
    double PeriodPitch(const double* samples, int length);
    enum class FrameKind { OneTone, NewTone, Unsettled };
    // Whether the newest 2,048 samples hold one tone (of the period's frequency f), end in a new tone
    // (f becomes its frequency), or hold the change itself.
    FrameKind Transition(const double* newest, double& f);
    // Whether the quarters of the newer half of the newest 2,048 samples agree with its pitch.
    bool NewerHalfSettled(const double* newest, double newer);

    // The part of the frame whose spectrum the tone's harmonics are read in: the whole frame, or, in
    // the long frame, its newest 2,048 samples (with their own transform), as the period is while its
    // octave is corrected. Its raw samples (oldest first), the samples in the fine search's window,
    // the magnitudes of its transform (bins 0..ViewSize()/2) and its length.
    void ViewNewestSamples(); // computes their transform on first use in a frame
    const double* ViewSamples() const
    {
        return newestView_ ? frame_.data() + FftSize() - PitchFrameSamples : frame_.data();
    }
    const double* ViewWindowed() const { return newestView_ ? newestWindowed_.data() : windowed_.data(); }
    const double* ViewMagnitudes() const { return newestView_ ? newestMagnitudes_.data() : magnitudes_.data(); }
    int ViewSize() const { return newestView_ ? PitchFrameSamples : FftSize(); }

    ClockMs clock_;
    int fftFactor_ = 2;
    int bits_ = 12;
    double peakThreshold_ = 1.2;
    int32_t onsetThreshold_ = 23;
    std::array<double, 4> weights_{1.0, 0.0, 0.0, 0.0};
    double concertPitch_ = 440.0;
    bool testMode_ = false;
    double testFrequency_ = 440.0;
    int64_t testPhase_ = 0;

    std::array<uint8_t, 4> history_{};
    int historyIndex_ = 0;
    uint8_t lastAccepted_ = 0;
    uint8_t lastReported_ = 0;  // the note the previous call gave
    int framesWithoutTone_ = 0; // calls in a row without a tone
    int32_t lastAcceptedCents_ = 0;
    double lastAcceptedFreq_ = 0.0;
    bool octaveAboveBefore_ = false; // the last frame found a note an octave above the last accepted one begun
    uint8_t ringingNote_ = 0;        // the note last named as an octave above a note that rang on
    uint8_t evenAttackOver_ = 0;     // the note named last, when a frame since found its even harmonics' attack

    CompareData compare_;
    double runningPhase_ = 0.0;

    // Work area of pitch mode, used only by the thread that calls GetMidiTone.
    std::array<double, MaxFftSize> frame_{};    // raw samples of the frame, oldest first
    std::array<double, MaxFftSize> windowed_{}; // the frame in the fine search's window
    std::array<double, MaxFftSize> refineWindow_{};
    std::array<double, PartWindowLength> partWindow_{}; // of the windows MeanFrequency follows a partial in
    PeriodFinder periods_;
    PeriodFinder parts_; // of the parts of a frame
    std::array<Complex, MaxFftSize> fft_{};
    std::array<double, PowerSpectrumSize> magnitudes_{};
    std::array<double, MaxFftSize> window_{};
    // The newest 2,048 samples of the long frame: their window, transform and spectrum.
    std::array<double, PitchFrameSamples> newestWindow_{};
    std::array<double, PitchFrameSamples> newestRefineWindow_{};
    std::array<double, PitchFrameSamples> newestWindowed_{};
    std::array<Complex, PitchFrameSamples> newestFft_{};
    std::array<double, PitchFrameSamples / 2 + 1> newestMagnitudes_{};
    bool newestReady_ = false; // their transform is that of the current frame
    bool newestView_ = false;  // the tone is read in them
};

} // namespace kv::tonescan
