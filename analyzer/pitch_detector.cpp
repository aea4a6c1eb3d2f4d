#include "pitch_detector.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace kv::tonescan {

namespace {

// How far the frequency of the strongest harmonic's peak may lie from the period's frequency.
constexpr double MaximumPeakDeviationCents = 35.0;
// How near its place a peak at 0.5 or 1.5 times the period's frequency must lie to halve it.
constexpr double HalvingPlaceCents = 25.0;
// How far the mean frequency of a partial over the frame may lie from its peak's.
constexpr double MaximumMeanShiftCents = 30.0;
// How far the fundamental's own peak may lie from the harmonics' consensus.
constexpr double MaximumDisagreementCents = 15.0;
// How far the pitches of the parts of one frame may lie apart for the frame to hold one tone.
constexpr double SameToneCents = 60.0;
// How many of the last four history entries must agree with a jump that its frame does not establish
// (see NewToneHeld): the fourth frame in a row that reads it names it. A note of 0.1 s between two
// others makes three such frames at most (its attack, its middle and its release over the next
// note's attack).
constexpr int JumpAgreement = 3;
// How many must agree with a note within four semitones of the note named last.
constexpr int NearAgreement = 2;
// How far below its strongest quarter of the newest 2,048 samples the fundamental of a new tone may
// lie in the others for the tone to fill them (12 dB).
constexpr double HeldToneFloor = 0.25;
// How much the fundamental of a new tone an octave or two from the note named last must grow against
// that note's over the newest 2,048 samples (12 dB): a harmonic or subharmonic of the note named last
// read for a while keeps its level against it, give or take the few dB by which the partials of a
// held note come and go.
constexpr double OctaveRise = 4.0;
// How far the fundamental of the note named last must fall over the newest 2,048 samples for the
// note to have ended (10 dB).
constexpr double EndedNoteFall = 0.3;
// The highest partial looked at for the balance of a held note's harmonics, in sample rates: below
// the anti-aliasing filter's slope.
constexpr double HighestPartial = 0.45;
// How much the even harmonics of a held note must grow for a note an octave above it to have begun
// (6 dB): its attack.
constexpr double AttackRise = 2.0;
// How much the odd harmonics of a held note may grow meanwhile (3 dB): the note an octave above adds
// nothing to them, and the held note sounds on or dies away.
constexpr double HeldOddRise = 1.4;
// How much one even harmonic of a held note must grow for a partial of a note an octave above to have
// appeared where the held note had next to none (24 dB): the partials of a held note swell and beat
// (an ensemble's by up to 17 dB within two frames in a row), but do not rise out of nothing.
constexpr double EmergedRise = 16.0;
// How far below the even harmonics of the note named last its odd ones may lie for that note to sound
// on (20 dB), and how far they may fall over the newest 2,048 samples (6 dB): a note an octave above
// it has no partials on them, and a note released under the next one dies away faster.
constexpr double SoundingOddShare = 0.1;
constexpr double SoundingOddFall = 0.5;
// How far below the even harmonics of the note named last its odd ones lie, in the oldest quarter of
// the newest 2,048 samples as in the newest, when that note has gone (30 dB): no partial of it sounds
// between the harmonics of the note an octave above.
constexpr double GoneOddShare = 0.03;
// How much the gate lifts the level of a tone in the newest part of the long frame at most: about the
// factor of a tone that fills its newest quarter.
constexpr double MaximumNewestShare = 4.0;
// The factor that lifts the level of a new tone in a frame that ends in it: a tone that fills the
// newest half of the window.
constexpr double NewToneShare = 2.0;

bool SameTone(double f, double g) { return std::abs(1200.0 * std::log2(f / g)) <= SameToneCents; }

} // namespace

int64_t RoundHalfEven(double x)
{
    return static_cast<int64_t>(std::nearbyint(x)); // the default rounding mode: halves to even
}

MidiTone FreqToMidi(double f, double a, bool* ok)
{
    if (ok)
        *ok = true;
    MidiTone tone;
    if (!(9.0 < f && f < 12500.0))
        return tone;
    const double position = 12.0 * (std::log2(f) - std::log2(a) + 5.75);
    if (!std::isfinite(position) || !(a > 0.0)) {
        if (ok)
            *ok = false;
        return tone;
    }
    const int64_t n = RoundHalfEven(position);
    const int64_t byteNote = ((n % 256) + 256) % 256;
    const double r = a * std::pow(std::pow(2.0, 1.0 / 12.0), static_cast<double>(byteNote - 69));
    double cents;
    if (f > r)
        cents = (f - r) * 100.0 / (0.0594631 * r);
    else
        cents = (r - f) * -100.0 / (0.0561257 * r);
    tone.note = static_cast<uint8_t>(byteNote);
    tone.cents = static_cast<int32_t>(RoundHalfEven(cents));
    return tone;
}

PitchDetector::PitchDetector(ClockMs clock)
    : clock_(std::move(clock))
{
    SetParameters(23, true, 1.2);
    Set4Harmonics(1.0, 0.75, 0.5, 0.3);
}

void PitchDetector::SetParameters(int32_t onsetThreshold, bool longFft, double peakThreshold)
{
    onsetThreshold_ = onsetThreshold;
    peakThreshold_ = peakThreshold;
    fftFactor_ = longFft ? 2 : 1;
    bits_ = longFft ? 12 : 11;
    BuildWindow();
    newestReady_ = false;
    newestView_ = false;
}

void PitchDetector::Set4Harmonics(double w1, double w2, double w3, double w4)
{
    double sum = w1 + w2 + w3 + w4;
    if (sum == 0.0) {
        w1 = 1.0;
        sum = 1.0;
    }
    weights_ = {w1 / sum, w2 / sum, w3 / sum, w4 / sum};
}

void PitchDetector::SetTestMode(bool on, double frequency)
{
    testMode_ = on;
    testFrequency_ = frequency;
}

void PitchDetector::ClearHistory()
{
    history_ = {};
    historyIndex_ = 0;
    lastAccepted_ = 0;
    lastReported_ = 0;
    framesWithoutTone_ = 0;
    lastAcceptedCents_ = 0;
    lastAcceptedFreq_ = 0.0;
    octaveAboveBefore_ = false;
    ringingNote_ = 0;
    evenAttackOver_ = 0;
}

void PitchDetector::SetHistory(const std::array<uint8_t, 4>& history, int index)
{
    history_ = history;
    historyIndex_ = index & 3;
}

void PitchDetector::BuildWindow()
{
    const int n = FftSize();
    for (int i = 0; i < n; ++i)
        window_[i] = 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * i / (n - 1));
    const int part = PartWindowLength;
    for (int i = 0; i < part; ++i)
        partWindow_[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / part);
    // The window of the fine search: flat over the middle half and tapered by half a cosine over
    // each outer quarter, so that every part of the frame counts about alike.
    auto refine = [](int length, double* w) {
        const double taper = 0.25 * (length - 1);
        for (int i = 0; i < length; ++i) {
            const double edge = std::min<double>(i, length - 1 - i);
            w[i] = edge >= taper ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * edge / taper);
        }
    };
    refine(n, refineWindow_.data());
    // The newest 2,048 samples of the long frame are looked at as the short frame is.
    const int m = PitchFrameSamples;
    for (int i = 0; i < m; ++i)
        newestWindow_[i] = 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * i / (m - 1));
    refine(m, newestRefineWindow_.data());
}

void PitchDetector::ViewNewestSamples()
{
    const int n = FftSize(), m = PitchFrameSamples;
    newestView_ = n > m;
    if (!newestView_)
        return;
    const double* x = frame_.data() + n - m;
    if (!newestReady_) {
        for (int i = 0; i < m; ++i) {
            newestWindowed_[i] = newestRefineWindow_[i] * x[i];
            newestFft_[ReverseBits(i, 11)] = {newestWindow_[i] * x[i], 0.0};
        }
        Fft(newestFft_.data(), m);
        Magnitudes(newestFft_.data(), m, newestMagnitudes_.data());
        newestReady_ = true;
    }
}

void PitchDetector::LoadInput(const int16_t* frame)
{
    const int n = FftSize();
    if (testMode_) {
        const double f = testFrequency_;
        for (int i = 0; i < n; ++i) {
            const double t = static_cast<double>(testPhase_ + i) / SampleRate;
            frame_[i] = 30000.0 * std::sin(2.0 * std::numbers::pi * f * t)
                + 15000.0 * std::sin(2.0 * std::numbers::pi * 2.0 * f * t)
                + 10000.0 * std::sin(2.0 * std::numbers::pi * 3.0 * f * t)
                + 10000.0 * std::sin(2.0 * std::numbers::pi * 4.0 * f * t);
        }
        testPhase_ += n;
    } else {
        for (int i = 0; i < n; ++i)
            frame_[i] = frame[i];
    }
    for (int i = 0; i < n; ++i) {
        windowed_[i] = refineWindow_[i] * frame_[i];
        fft_[ReverseBits(i, bits_)] = {window_[i] * frame_[i], 0.0};
    }
}

std::array<double, 3> PitchDetector::PowersAround(double bin, double spacing) const
{
    // The windowed frame's transform at three fractional bins, by rotating phasors.
    const int n = ViewSize();
    std::array<double, 3> c{}, s{}, wr{}, wi{}, re{}, im{};
    for (int k = 0; k < 3; ++k) {
        const double step = -2.0 * std::numbers::pi * (bin + (k - 1) * spacing) / n;
        c[k] = std::cos(step);
        s[k] = std::sin(step);
        wr[k] = 1.0;
    }
    for (int i = 0; i < n; ++i) {
        const double x = ViewWindowed()[i];
        for (int k = 0; k < 3; ++k) {
            re[k] += x * wr[k];
            im[k] += x * wi[k];
            const double t = wr[k] * c[k] - wi[k] * s[k];
            wi[k] = wr[k] * s[k] + wi[k] * c[k];
            wr[k] = t;
        }
    }
    std::array<double, 3> power{};
    for (int k = 0; k < 3; ++k)
        power[k] = re[k] * re[k] + im[k] * im[k];
    return power;
}

double PitchDetector::RefinedBin(double bin) const
{
    // A parabola through the log power at bin and 0.1 bin either side. So close to the top of the
    // main lobe the parabola fits it closely, unlike one through whole bins.
    constexpr double Spacing = 0.1;
    const std::array<double, 3> power = PowersAround(bin, Spacing);
    const double a = std::log(std::max(power[0], 1e-300));
    const double b = std::log(std::max(power[1], 1e-300));
    const double c = std::log(std::max(power[2], 1e-300));
    const double curvature = a - 2.0 * b + c;
    if (!(curvature < 0.0))
        return bin;
    return bin + Spacing * std::clamp(0.5 * (a - c) / curvature, -1.0, 1.0);
}

void PitchDetector::HarmonicSearch(double& best, int& bin) const
{
    const auto& x = magnitudes_;
    const auto& w = weights_;
    const int m = HighestBin();
    best = 0.0;
    bin = 0;
    for (int b = 20; b <= m; ++b) {
        const double s = w[0] * x[b / 4] + w[1] * x[b / 2] + w[2] * x[(3 * b) / 4] + w[3] * x[b];
        if (s > best) {
            best = s;
            bin = b;
        }
    }
    // Beyond the spectrum the third and fourth harmonics fold onto the fundamental and the second.
    for (int b = m; b <= (3 * m) / 2; ++b) {
        const double s = (w[0] + w[2]) * x[b / 4] + (w[1] + w[3]) * x[b / 2];
        if (s > best) {
            best = s;
            bin = b;
        }
    }
}

double PitchDetector::MeanMagnitude() const
{
    const int m = HighestBin();
    double sum = 0.0;
    for (int i = 5; i <= m; ++i)
        sum += magnitudes_[i];
    return sum / (m - 5);
}

HarmonicPeak PitchDetector::PeakNear(double centre) const
{
    HarmonicPeak peak;
    const double* x = ViewMagnitudes();
    const int half = ViewSize() / 2;
    const double tolerance = std::max(2.0, 0.03 * centre); // 3 % is about 51 cents
    const int low = std::max(1, static_cast<int>(std::floor(centre - tolerance)));
    const int high = std::min(half - 1, static_cast<int>(std::ceil(centre + tolerance)));
    if (low > high)
        return peak;
    int k = low;
    for (int i = low + 1; i <= high; ++i)
        if (x[i] > x[k])
            k = i;
    if (!(x[k] > 0.0) || x[k - 1] > x[k] || x[k + 1] > x[k])
        return peak; // the range holds only the slope of something else
    const double a = std::log(std::max(x[k - 1], 1e-300));
    const double b = std::log(x[k]);
    const double c = std::log(std::max(x[k + 1], 1e-300));
    const double curvature = a - 2.0 * b + c;
    const double shift = curvature < 0.0 ? std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5) : 0.0;
    peak.found = true;
    peak.bin = k + shift;
    peak.magnitude = std::exp(b - 0.25 * (a - c) * shift);
    return peak;
}

std::array<HarmonicPeak, 4> PitchDetector::HarmonicPeaks(double f) const
{
    std::array<HarmonicPeak, 4> peaks{};
    const double bin = f * ViewSize() / SampleRate;
    for (int h = 1; h <= 4; ++h)
        peaks[h - 1] = PeakNear(h * bin);
    return peaks;
}

namespace {

// Harmonics within 20 dB of the strongest one found.
std::array<bool, 4> PresentHarmonics(const std::array<HarmonicPeak, 4>& peaks, double* strongest = nullptr)
{
    double top = 0.0;
    for (const HarmonicPeak& p : peaks)
        if (p.found)
            top = std::max(top, p.magnitude);
    std::array<bool, 4> present{};
    for (size_t h = 0; h < peaks.size(); ++h)
        present[h] = peaks[h].found && peaks[h].magnitude >= 0.1 * top;
    if (strongest)
        *strongest = top;
    return present;
}

} // namespace

double PitchDetector::ToneLevel(double f, const std::array<HarmonicPeak, 4>& peaks) const
{
    double sum = 0.0;
    double strongest = 0.0;
    for (const HarmonicPeak& p : peaks) {
        if (p.found) {
            sum += p.magnitude;
            strongest = std::max(strongest, p.magnitude);
        }
    }
    // Brass and reeds may hold most of their energy above the fourth harmonic: the upper harmonics
    // within 20 dB of the strongest one count as well.
    const double bin = f * ViewSize() / SampleRate;
    std::array<double, LevelHarmonics - 4> upper{};
    for (int h = 5; h <= LevelHarmonics && h * bin < ViewSize() / 2 - 3; ++h) {
        const HarmonicPeak p = PeakNear(h * bin);
        if (p.found) {
            upper[h - 5] = p.magnitude;
            strongest = std::max(strongest, p.magnitude);
        }
    }
    for (double m : upper)
        if (m >= 0.1 * strongest)
            sum += m;
    return sum;
}

double PitchDetector::ToneFrequency(const std::array<HarmonicPeak, 4>& peaks, const std::array<bool, 4>& present) const
{
    // Each present harmonic's estimate of the fundamental, from the top of its peak.
    std::array<double, 4> estimate{};
    double weighted = 0.0, weights = 0.0;
    for (int h = 0; h < 4; ++h) {
        if (!present[h])
            continue;
        estimate[h] = RefinedBin(peaks[h].bin) * SampleRate / ViewSize() / (h + 1);
        const double power = peaks[h].magnitude * peaks[h].magnitude;
        weighted += power * estimate[h];
        weights += power;
    }
    if (!(weights > 0.0))
        return 0.0;
    // A steady tone's harmonics agree, and its fundamental is its pitch (the upper partials of a
    // string lie a little sharp). The voices of a detuned ensemble spread each harmonic over a
    // cluster whose top wanders from frame to frame: the harmonics disagree, and their
    // power-weighted mean follows the ensemble's centre.
    const double consensus = weighted / weights;
    auto agrees = [&](int h) {
        return std::abs(1200.0 * std::log2(estimate[h] / consensus)) <= MaximumDisagreementCents;
    };
    if (present[0])
        return agrees(0) ? MeanFrequency(estimate[0]) : consensus;
    // Without a fundamental, the strongest harmonic when it agrees with the others.
    int strongest = -1;
    for (int h = 0; h < 4; ++h)
        if (present[h] && (strongest < 0 || peaks[h].magnitude > peaks[strongest].magnitude))
            strongest = h;
    if (agrees(strongest))
        return MeanFrequency(estimate[strongest] * (strongest + 1)) / (strongest + 1);
    return consensus;
}

double PitchDetector::MeanFrequency(double f) const
{
    // The phase of the partial at f in short windows (a quarter of the frame, Hann, half
    // overlapping) from the frame's start to its end, each against the frame's own time. Its
    // advance from window to window is small enough to follow without ambiguity, and its total
    // advance over the frame gives how far the mean frequency lies from f.
    const int n = ViewSize();
    const int length = PartWindowLength, hop = length / 2;
    double previous = 0.0, advance = 0.0, first = 0.0, second = 0.0, beforeLast = 0.0, last = 0.0;
    int windows = 0;
    for (int start = 0; start + length <= n; start += hop, ++windows) {
        const Complex p = PartPhasor(ViewSamples() + start, f, start);
        if (!(p.re * p.re + p.im * p.im > 0.0))
            return f;
        const double phase = std::atan2(p.im, p.re);
        if (windows > 0) {
            double d = phase - previous;
            d -= 2.0 * std::numbers::pi * std::round(d / (2.0 * std::numbers::pi));
            advance += d;
            if (windows == 1)
                first = d;
            if (windows == 2)
                second = d;
            beforeLast = last;
            last = d;
        }
        previous = phase;
    }
    // The first and last windows' centres lie half a window inside the frame: the steps at either
    // end, carried on in a straight line, stand for the frame's ends, so that the whole frame counts
    // alike.
    if (windows < 3)
        return f;
    const double ends = (2.0 * first - second) + (2.0 * last - beforeLast);
    const double span = static_cast<double>(hop) * (windows + 1);
    const double mean = f + (advance + ends) / (2.0 * std::numbers::pi) * SampleRate / span;
    // Far from f the partial is not what was followed: keep f.
    return std::abs(1200.0 * std::log2(mean / f)) <= MaximumMeanShiftCents ? mean : f;
}

double PitchDetector::CorrectedFundamental(double f0, bool mayHalve) const
{
    double strongest = 0.0;
    const std::array<bool, 4> present = PresentHarmonics(HarmonicPeaks(f0), &strongest);
    int divisor = 0;
    for (int h = 1; h <= 4; ++h)
        if (present[h - 1])
            divisor = std::gcd(divisor, h);
    if (divisor > 1)
        return f0 * divisor;
    // Halving may not lead below the lowest pitch looked for.
    if (divisor == 0 || !mayHalve || f0 / 2.0 < LowestPitchHz)
        return f0;
    const double bin = f0 * ViewSize() / SampleRate;
    // The peaks at 0.5 and 1.5 times f0 are the first and third harmonics of f0 / 2: one of them
    // present, and in its place, halves f0. Noise and the spread voices of an ensemble put small
    // peaks between the harmonics too, but not where the harmonics of f0 / 2 lie.
    for (double ratio : {0.5, 1.5}) {
        const HarmonicPeak p = PeakNear(ratio * bin);
        if (p.found && p.magnitude >= 0.1 * strongest
            && std::abs(1200.0 * std::log2(p.bin / (ratio * bin))) <= HalvingPlaceCents)
            return f0 / 2.0;
    }
    return f0;
}

void PitchDetector::UpdateCompareData(int bin)
{
    const int n = FftSize();
    double sum = 0.0;
    for (int i = -1; i <= 1; ++i) {
        const int j = bin + i;
        const double phase = std::atan2(fft_[j].im, fft_[j].re);
        double d = phase - runningPhase_;
        runningPhase_ = phase;
        d -= j * std::numbers::pi;
        auto q = static_cast<int64_t>(d / std::numbers::pi);
        if (q % 2 != 0)
            q += q > 0 ? 1 : -1;
        d -= static_cast<double>(q) * std::numbers::pi;
        d /= std::numbers::pi;
        sum += (j + d) * SampleRate / n;
    }
    compare_.peakBin = bin;
    compare_.freq = sum / 3.0 / 4.0;
    const MidiTone tone = FreqToMidi(compare_.freq, concertPitch_);
    compare_.note = tone.note;
    compare_.cents = tone.cents;
}

double PitchDetector::NewestShare() const
{
    // A tone that began within the long frame fills only its newest part, and its peaks are lower
    // than those of the same tone filling the frame: the gate judges it at the level of the newest
    // 2,048 samples, as the short frame does. A note after silence is so named as soon by the long
    // frame as by the short one.
    const int n = FftSize();
    if (n <= PeriodWindow)
        return 1.0;
    double weighted = 0.0, windowSum = 0.0, newest = 0.0;
    for (int i = 0; i < n; ++i) {
        weighted += window_[i] * std::abs(frame_[i]);
        windowSum += window_[i];
        if (i >= n - PeriodWindow)
            newest += std::abs(frame_[i]);
    }
    if (!(weighted > 0.0))
        return 1.0;
    return std::clamp(newest / PeriodWindow * windowSum / weighted, 1.0, MaximumNewestShare);
}

double PitchDetector::PeriodPitch(const double* samples, int length)
{
    parts_.Compute(samples, length);
    const PeriodEstimate e = parts_.Estimate();
    return e.found ? SampleRate / e.period : 0.0;
}

PitchDetector::FrameKind PitchDetector::Transition(const double* newest, double& f)
{
    // A frame that spans the change from one tone to the next holds both, and the period of the
    // whole may be neither (C4 and G4 share the period of C3). The halves of the frame tell it: one
    // tone when their pitches agree with each other and with the whole (where found).
    const int half = PeriodWindow / 2;
    const double older = PeriodPitch(newest, half);
    const double newer = PeriodPitch(newest + half, half);
    const bool agree = (older <= 0.0 || SameTone(older, f)) && (newer <= 0.0 || SameTone(newer, f))
        && (older <= 0.0 || newer <= 0.0 || SameTone(older, newer));
    if (agree)
        return FrameKind::OneTone;
    if (newer > 0.0 && NewerHalfSettled(newest, newer)) {
        f = newer;
        return FrameKind::NewTone;
    }
    return FrameKind::Unsettled;
}

bool PitchDetector::NewerHalfSettled(const double* newest, double newer)
{
    // The newer half holds the new tone alone when its own halves agree with it.
    const int half = PeriodWindow / 2, quarter = PeriodWindow / 4;
    const double a = PeriodPitch(newest + half, quarter);
    const double b = PeriodPitch(newest + half + quarter, quarter);
    return a > 0.0 && b > 0.0 && SameTone(a, newer) && SameTone(b, newer);
}

void PitchDetector::KeepLastAccepted(PitchResult& result) const
{
    result.toneFound = true;
    result.note = lastAccepted_;
    result.cents = lastAcceptedCents_;
    result.freq = lastAcceptedFreq_;
}

bool PitchDetector::IsOctaveJump(uint8_t note) const
{
    const int jump = std::abs(static_cast<int>(note) - static_cast<int>(lastAccepted_));
    return lastAccepted_ > 0 && note > 0 && (jump == 12 || jump == 24);
}

Complex PitchDetector::PartPhasor(const double* x, double f, int start) const
{
    const double step = -2.0 * std::numbers::pi * f / SampleRate;
    const double c = std::cos(step), s = std::sin(step);
    double wr = std::cos(step * start), wi = std::sin(step * start);
    Complex sum;
    for (int i = 0; i < PartWindowLength; ++i) {
        const double v = x[i] * partWindow_[i];
        sum.re += v * wr;
        sum.im += v * wi;
        const double t = wr * c - wi * s;
        wi = wr * s + wi * c;
        wr = t;
    }
    return sum;
}

std::array<double, 4> PitchDetector::QuarterMagnitudes(double f) const
{
    // The magnitude of the partial at f in each quarter of the newest 2,048 samples (Hann windows),
    // by rotating phasors.
    const double* newest = frame_.data() + FftSize() - PeriodWindow;
    std::array<double, 4> m{};
    for (int i = 0; i < 4; ++i) {
        const Complex p = PartPhasor(newest + i * PartWindowLength, f, 0);
        m[size_t(i)] = std::sqrt(p.re * p.re + p.im * p.im);
    }
    return m;
}

bool PitchDetector::NewToneHeld(double f, bool octave)
{
    // A note heard for less than the newest 2,048 samples (186 ms) leaves the note before in the
    // periods of their older quarters, or its own fundamental missing in the oldest, or another tone
    // in the newest quarter's period (a passing note and the note after it). The new tone holds them
    // when the newest quarter's period is its own, and so are those of the two before it or none of
    // the three older ones is the note named last, and its fundamental sounds in every quarter (within
    // 12 dB of its strongest): it has lasted three quarters (140 ms) and more, and sounds on.
    const double* newest = frame_.data() + FftSize() - PeriodWindow;
    std::array<double, 4> periods{};
    for (int i = 0; i < 4; ++i)
        periods[size_t(i)] = PeriodPitch(newest + i * PartWindowLength, PartWindowLength);
    // The period of a quarter may be read at twice the tone's (a slight difference between the
    // tone's successive periods): one an octave below f is f's when the odd harmonics of that octave,
    // on which f has no partials, lie 20 dB below its even ones in the quarter.
    for (int i = 0; i < 4; ++i) {
        double& p = periods[size_t(i)];
        if (p > 0.0 && SameTone(2.0 * p, f) && f < HighestPartial * SampleRate) {
            const std::array<double, BalanceHarmonics> h = QuarterHarmonics(0.5 * f, i);
            double odd = 0.0, even = 0.0;
            for (size_t k = 0; k < h.size(); ++k)
                (k % 2 == 1 ? even : odd) += h[k];
            if (even > 0.0 && odd < SoundingOddShare * even)
                p = f;
        }
    }
    auto reads = [&](int i, double g) { return periods[size_t(i)] > 0.0 && SameTone(periods[size_t(i)], g); };
    if (!reads(3, f))
        return false;
    const bool newestThree = reads(1, f) && reads(2, f);
    const bool lastNoteGone = !reads(0, lastAcceptedFreq_) && !reads(1, lastAcceptedFreq_)
        && !reads(2, lastAcceptedFreq_);
    if (!newestThree && !lastNoteGone)
        return false;
    const std::array<double, 4> m = QuarterMagnitudes(f);
    if (octave) {
        // An octave or two from the note named last the fundamentals lie on each other's harmonics
        // (that of an octave up is the second harmonic of the note before), and a frame read an
        // octave or two off a held note (its second harmonic or a subharmonic taking over for a
        // while) is the commonest misreading. Instead of sounding in every quarter, the new
        // fundamental must have grown against that of the note named last from the oldest quarter
        // to the newest (a new note's attack), or the note named last must have ended (its
        // fundamental fallen away); a misreading keeps both fundamentals as they were. Below the
        // note named last, the oldest quarter's period must not be that note either.
        const std::array<double, 4> o = QuarterMagnitudes(lastAcceptedFreq_);
        const bool grown = m[3] * o[0] >= OctaveRise * m[0] * o[3];
        bool lastNoteEnded = o[3] <= EndedNoteFall * o[0];
        // Above the note named last, whose weak fundamental may hide under the new note's leaking
        // partials, that note has also ended when its odd harmonics, on which the new note has none,
        // have fallen by 6 dB and lie 20 dB below its even ones, or lie 30 dB below them over all the
        // newest 2,048 samples (it ended before them: the frames that heard its end read it still,
        // as the long frame does while its older half holds it).
        if (!lastNoteEnded && f > lastAcceptedFreq_ && 2.0 * lastAcceptedFreq_ < HighestPartial * SampleRate) {
            const HarmonicBalance b = Balance(lastAcceptedFreq_);
            lastNoteEnded = (b.oddNewest <= SoundingOddFall * b.oddOldest
                             && b.oddNewest < SoundingOddShare * b.evenNewest)
                || (b.oddOldest < GoneOddShare * b.evenOldest && b.oddNewest < GoneOddShare * b.evenNewest);
        }
        return (f > lastAcceptedFreq_ || !reads(0, lastAcceptedFreq_)) && (grown || lastNoteEnded);
    }
    const double top = *std::max_element(m.begin(), m.end());
    return top > 0.0 && std::none_of(m.begin(), m.end(), [&](double v) { return v < HeldToneFloor * top; });
}

std::array<double, BalanceHarmonics> PitchDetector::QuarterHarmonics(double f, int quarter) const
{
    const double* x = frame_.data() + FftSize() - PeriodWindow + quarter * PartWindowLength;
    std::array<double, BalanceHarmonics> m{};
    for (int h = 1; h <= BalanceHarmonics && h * f < HighestPartial * SampleRate; ++h) {
        const Complex p = PartPhasor(x, h * f, 0);
        m[size_t(h - 1)] = std::sqrt(p.re * p.re + p.im * p.im);
    }
    return m;
}

bool PitchDetector::OctaveAboveBegun(double f) const
{
    // The note an octave above a held one has all its harmonics on the even harmonics of the held
    // note, whose period the frame keeps as long as the held note sounds on: the frame reads the
    // held note. The odd harmonics are the held note's alone. A note an octave above has begun when,
    // from the oldest quarter of the newest 2,048 samples to the newest, the even harmonics have
    // outgrown the odd ones by 12 dB and hold more than they in the newest quarter; they have grown
    // by 6 dB themselves, and so have two of them or more within 20 dB of the strongest one (the
    // attack of a tone, not one partial of the held note that swells while its fundamental decays,
    // as a piano string's second partial may); and the odd ones have neither grown nor fallen by
    // 10 dB (the held note sounds on or dies away, but has not ended: then the frame reads the new
    // note itself). The voices of an ensemble beat and lift the balance of its harmonics for a
    // moment; GetMidiTone wants two frames in a row.
    //
    // The new note's fundamental lies on the held note's second harmonic, mostly the strongest of its
    // even ones. At one frequency (the same sample or string transposed, a well-tuned instrument) the
    // two add in whatever phase they meet, and where they cancel the even harmonics barely grow as a
    // sum. The new note's upper partials then show it: they lie on even harmonics where the held note
    // has next to nothing, and there they rise by 24 dB and more. One such, and another even harmonic
    // grown by 12 dB, hold the attack as well.
    if (2.0 * f >= HighestPartial * SampleRate)
        return false;
    const std::array<double, BalanceHarmonics> oldest = QuarterHarmonics(f, 0), newest = QuarterHarmonics(f, 3);
    double evenOldest = 0.0, evenNewest = 0.0, oddOldest = 0.0, oddNewest = 0.0, strongestEven = 0.0;
    for (size_t i = 0; i < oldest.size(); ++i) {
        (i % 2 == 1 ? evenOldest : oddOldest) += oldest[i];
        (i % 2 == 1 ? evenNewest : oddNewest) += newest[i];
        if (i % 2 == 1)
            strongestEven = std::max(strongestEven, newest[i]);
    }
    int grown = 0, risen = 0, emerged = 0;
    for (size_t i = 1; i < newest.size(); i += 2) {
        if (!(newest[i] >= 0.1 * strongestEven))
            continue;
        grown += newest[i] >= AttackRise * oldest[i];
        risen += newest[i] >= OctaveRise * oldest[i];
        emerged += newest[i] >= EmergedRise * oldest[i];
    }
    const bool balanceRisen = evenNewest * oddOldest >= OctaveRise * evenOldest * oddNewest
        && evenNewest >= AttackRise * evenOldest && grown >= 2;
    const bool partialEmerged = emerged >= 1 && risen >= 2;
    return evenNewest >= oddNewest && (balanceRisen || partialEmerged) && oddNewest <= HeldOddRise * oddOldest
        && oddNewest > EndedNoteFall * oddOldest;
}

PitchDetector::HarmonicBalance PitchDetector::Balance(double f) const
{
    const std::array<double, BalanceHarmonics> oldest = QuarterHarmonics(f, 0), newest = QuarterHarmonics(f, 3);
    HarmonicBalance b;
    for (size_t i = 0; i < oldest.size(); ++i) {
        (i % 2 == 1 ? b.evenOldest : b.oddOldest) += oldest[i];
        (i % 2 == 1 ? b.evenNewest : b.oddNewest) += newest[i];
    }
    return b;
}

bool PitchDetector::LowerNoteSoundsOn(const HarmonicBalance& b)
{
    // A low note whose fundamental is weak against its second harmonic (a plucked string) or fades
    // faster than it comes to be read an octave up: its second harmonic's period takes over, and its
    // odd harmonics sound on beside it. A note an octave above has none of its partials on them: once
    // it sounds alone, or over the note before as it dies away, they are gone or falling. The note
    // sounds on while, in the newest quarter, its odd harmonics lie within 20 dB of its even ones, and
    // they have not fallen by 6 dB since the oldest.
    return b.oddNewest > 0.0 && b.oddNewest >= SoundingOddShare * b.evenNewest
        && b.oddNewest > SoundingOddFall * b.oddOldest;
}

bool PitchDetector::OctaveAboveHolds(double f) const
{
    if (2.0 * f >= HighestPartial * SampleRate)
        return false;
    const std::array<double, BalanceHarmonics> oldest = QuarterHarmonics(f, 0), newest = QuarterHarmonics(f, 3);
    double evenNewest = 0.0, oddOldest = 0.0, oddNewest = 0.0;
    for (size_t i = 0; i < oldest.size(); ++i) {
        if (i % 2 == 1) {
            evenNewest += newest[i];
        } else {
            oddOldest += oldest[i];
            oddNewest += newest[i];
        }
    }
    return evenNewest >= oddNewest && oddNewest <= HeldOddRise * oddOldest;
}

void PitchDetector::Record(uint8_t note)
{
    historyIndex_ = (historyIndex_ + 1) % 4;
    history_[historyIndex_] = note;
}

uint8_t PitchDetector::FilterNote(uint8_t note, bool established)
{
    // The history entries near the note (rests apart), and whether all four are rests (a silence).
    int close = 0;
    bool silence = true;
    for (uint8_t h : history_)
        if (h > 0) {
            silence = false;
            if (std::abs(static_cast<int>(note) - static_cast<int>(h)) <= 4)
                ++close;
        }
    Record(note);
    // A note near the note named last needs two agreeing entries. A jump that its frame does not
    // establish is an isolated misreading, or a short note, until three agree with it.
    const bool near = std::abs(static_cast<int>(note) - static_cast<int>(lastAccepted_)) <= 4;
    if (note > 0 && lastAccepted_ > 0 && !silence && !established && close < (near ? NearAgreement : JumpAgreement))
        return lastAccepted_;
    lastAccepted_ = note;
    return note;
}

PitchResult PitchDetector::GetMidiTone(const int16_t* frame)
{
    PitchResult result;
    const int64_t start = clock_();
    const int n = FftSize();

    // Whether the frame before found a note an octave above the note named last begun (see below).
    const bool octaveAboveBefore = octaveAboveBefore_;
    octaveAboveBefore_ = false;

    LoadInput(frame);
    Fft(fft_.data(), n);
    Magnitudes(fft_.data(), n, magnitudes_.data());
    newestReady_ = false;
    newestView_ = false;

    const double mean = std::max(MeanMagnitude(), 1934.0);
    result.level = static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(12.0 * std::log2(mean) - 130.0), 0, 100));

    // The period of the newest 2,048 samples, checked against the harmonics in the spectrum.
    const double* newest = frame_.data() + n - PeriodWindow;
    periods_.Compute(newest);
    const PeriodEstimate period = periods_.Estimate();
    double periodFreq = period.found ? SampleRate / period.period : 0.0;
    FrameKind kind = period.found ? Transition(newest, periodFreq) : FrameKind::OneTone;
    // The long transform looks at 2,048 older samples as well: when they hold another tone, its
    // peaks do not correct the newest samples' period either.
    if (kind == FrameKind::OneTone && period.found && n > PeriodWindow) {
        const double older = PeriodPitch(frame_.data(), n - PeriodWindow);
        if (older > 0.0 && !SameTone(older, periodFreq))
            kind = FrameKind::NewTone;
    }
    // Without a period of the whole, a frame may still hold a tone in one half: the change from one
    // tone to the next (an attack over the release of the last note), not a rest.
    bool toneSeen = period.found;
    if (!toneSeen) {
        const double newer = PeriodPitch(newest + PeriodWindow / 2, PeriodWindow / 2);
        const double older = newer > 0.0 ? 0.0 : PeriodPitch(newest, PeriodWindow / 2);
        if (newer > 0.0 || older > 0.0) {
            toneSeen = true;
            periodFreq = newer > 0.0 ? newer : older;
            kind = newer > 0.0 && NewerHalfSettled(newest, newer) ? FrameKind::NewTone : FrameKind::Unsettled;
        }
    }
    const bool held = kind == FrameKind::Unsettled;
    double freq = 0.0;
    double sum = 0.0;
    if (toneSeen) {
        // The period is that of the newest 2,048 samples, and so are the harmonics that correct its
        // octave: the long frame's older half may still hold the note before (an octave below a
        // bright tone whose period is read at twice its own, it would keep the frame on that note
        // until it has left the frame). The tone's level and frequency are read in the whole frame.
        // The spectrum of a frame that ends in a new tone holds the earlier one too: its peaks
        // between the new tone's harmonics do not halve the new tone's period.
        ViewNewestSamples();
        // Nor does the fundamental's peak of the note named last halve a period an octave above it
        // once that note no longer sounds on (see LowerNoteSoundsOn): a note dying away under the
        // note an octave above leaves its peaks in the frame for a while.
        const bool lowerGone = lastAccepted_ > 0 && SameTone(0.5 * periodFreq, lastAcceptedFreq_)
            && periodFreq < HighestPartial * SampleRate && !LowerNoteSoundsOn(Balance(lastAcceptedFreq_));
        const double f = CorrectedFundamental(periodFreq, kind != FrameKind::NewTone && !lowerGone);
        newestView_ = false;
        const std::array<HarmonicPeak, 4> peaks = HarmonicPeaks(f);
        const std::array<bool, 4> present = PresentHarmonics(peaks);
        sum = ToneLevel(f, peaks);
        freq = ToneFrequency(peaks, present);
        // A peak far from the period's own frequency belongs to something else than the tone's
        // harmonic (a detuned voice of an ensemble): the period tells the pitch then.
        if (freq > 0.0 && std::abs(1200.0 * std::log2(freq / f)) > MaximumPeakDeviationCents)
            freq = f;
    }

    // The peaks grow with the FFT length: scaled by 2/F, one threshold means one level for both sizes.
    // A tone that fills only the newest part of the frame has lower peaks than the same tone filling
    // it: one after silence is lifted by NewestShare; one that follows another tone, in a frame that
    // ends in it, fills at least the newest half of the frame, whose window holds half the weight.
    const double share = std::max(NewestShare(), kind == FrameKind::NewTone ? NewToneShare : 1.0);
    const bool loud = freq > 0.0 && sum * 2.0 / fftFactor_ * share > peakThreshold_;
    if (loud && held) {
        // The frame holds the change from one tone to the next and neither alone: the previous
        // result stands, and the history is left alone.
        if (lastAccepted_ > 0)
            KeepLastAccepted(result);
    } else if (loud) {
        // While a note below the note named last rings on, the frames read it: the note named last,
        // named as the octave above it (see below), stays their reading as long as the even harmonics
        // of the note below outweigh its odd ones and those do not grow (no new attack of it).
        const bool ringsOn = ringingNote_ > 0 && lastAccepted_ == ringingNote_
            && SameTone(2.0 * freq, lastAcceptedFreq_) && OctaveAboveHolds(freq);
        // A frame read as the note named last may hold the note an octave above begun over it. When
        // the frame before found it too, that note is the reading, and the frame establishes it (one
        // frame alone may catch the partials of an ensemble at a moment of their beating).
        const bool begun = !ringsOn && lastAccepted_ > 0 && SameTone(freq, lastAcceptedFreq_) && OctaveAboveBegun(freq);
        const bool octaveAbove = begun && octaveAboveBefore;
        octaveAboveBefore_ = begun;
        if (octaveAbove || ringsOn) {
            const double f2 = 2.0 * freq;
            const std::array<HarmonicPeak, 4> peaks = HarmonicPeaks(f2);
            const double g = ToneFrequency(peaks, PresentHarmonics(peaks));
            freq = g > 0.0 && std::abs(1200.0 * std::log2(g / f2)) <= MaximumPeakDeviationCents ? g : f2;
        }
        // The balance of the harmonics of the note named last. A frame in which its even harmonics have
        // outgrown its odd ones by 6 dB, while those have not grown by 3 dB, holds the attack of a note
        // an octave above it: the note's own attack, or its partials' slow drift as it dies away, lift
        // both alike or by less. It is kept until another note is named.
        const uint8_t named = lastAccepted_;
        HarmonicBalance balance;
        if (named > 0 && 2.0 * lastAcceptedFreq_ < HighestPartial * SampleRate) {
            balance = Balance(lastAcceptedFreq_);
            if (balance.evenNewest * balance.oddOldest >= AttackRise * balance.evenOldest * balance.oddNewest
                && balance.oddNewest <= HeldOddRise * balance.oddOldest)
                evenAttackOver_ = named;
        }
        bool ok = true;
        MidiTone tone = FreqToMidi(freq, concertPitch_, &ok);
        bool established = false;
        if (ok && named > 0 && tone.note != named) {
            // An octave above the note named last by frequency: a note read near the edge of its
            // semitone may have been named as its neighbour.
            const bool octaveUp = SameTone(freq, 2.0 * lastAcceptedFreq_);
            established = octaveAbove || NewToneHeld(freq, octaveUp || IsOctaveJump(tone.note));
            // A frame read an octave above the note named last that it does not establish reads that
            // note while it sounds on (see LowerNoteSoundsOn), unless a frame since it was named held
            // the attack of a note an octave above it. The frame enters the history as that note, so
            // that the frames of a low note read an octave up do not come to agree on the octave.
            if (!established && octaveUp && evenAttackOver_ != named && LowerNoteSoundsOn(balance)) {
                freq /= 2.0;
                tone = FreqToMidi(freq, concertPitch_, &ok);
            }
        }
        if (ok) {
            result.toneFound = true;
            result.freq = freq;
            result.cents = tone.cents;
            result.note = FilterNote(tone.note, established);
            if (lastAccepted_ != named)
                evenAttackOver_ = 0;
            if (octaveAbove)
                ringingNote_ = result.note;
            if (result.note != tone.note) {
                // The filter kept the previous note: report that note's own cents and frequency.
                result.cents = lastAcceptedCents_;
                result.freq = lastAcceptedFreq_;
            } else {
                lastAcceptedCents_ = tone.cents;
                lastAcceptedFreq_ = freq;
            }
            double best = 0.0;
            int bin = 0;
            HarmonicSearch(best, bin);
            UpdateCompareData(bin);
        } else {
            const int32_t level = result.level;
            result = PitchResult{};
            result.level = level;
            result.error = true;
        }
    } else {
        // Up to two frames in a row without a tone inside a held note (its level dipping for a
        // moment, less than the time of one frame) keep the note for the client, so that a held
        // note is not ended and held again; the third ends it. A frame that keeps the note enters the
        // history as that note. So does a frame whose period is still that of the note named last,
        // below the gate: that note dying away (the tail of a plucked or struck note) is no rest, and
        // a note after it is a step from it, not a note after a silence. Any other frame is a rest:
        // four rests are a silence, after which any note is named at once. The note a rejected jump
        // keeps stays as it was.
        const bool dyingAway = toneSeen && lastAccepted_ > 0 && lastAcceptedFreq_ > 0.0
            && SameTone(freq > 0.0 ? freq : periodFreq, lastAcceptedFreq_);
        if (++framesWithoutTone_ <= 2 && lastReported_ > 0) {
            KeepLastAccepted(result);
            Record(lastAccepted_);
        } else {
            Record(dyingAway ? lastAccepted_ : 0);
        }
    }
    if (loud)
        framesWithoutTone_ = 0;
    lastReported_ = result.note;

    if (clock_() - start > 100)
        SetParameters(onsetThreshold_, false, peakThreshold_);
    return result;
}

} // namespace kv::tonescan
