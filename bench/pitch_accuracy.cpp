// Accuracy, noise rejection, latency and speed of tonescan's pitch detection on rendered instruments
// (both installed General MIDI SoundFonts, FluidR3_GM and TimGM6mb), pure sines and synthetic sung
// vowels, beside aubio's yinfft and yin (the aubiopitch tool) on the same audio (given to aubio at
// 44,100 Hz, the rate of a sound card, with the same time spans of its frames).
//
// Accuracy: notes E2..C6, every semitone, at -40, 0 and +40 cents, 7 × 2,049 samples each at
// 11,025 Hz, normalised to a peak of half full scale; clean and with white noise at 20 dB
// signal-to-noise. tonescan gets the samples through its capture path (feed source, a hop of 512
// samples at a time, as the device delivers them; a frame of the latest 2,048 samples per hop) with
// the program's default harmonics (odd and even): at the most sensitive pitch setting (s0) with both
// FFT sizes, and at the program's default (short FFT, s3) with every capture buffer
// scaled to -12 dBFS peak (and, for comparison, with each whole note scaled to it, so that decaying
// notes fall below it in later frames); a fresh analyzer per note, so the note filter starts empty. The frames
// that lie in 2,049-sample buffers 2..6 of each note are judged (the attack is skipped; the long transform's
// frames may begin in buffer 1); aubio frames whose window lies in the same part of the note are judged.
//
// The reference of each note is a high-resolution estimate: the peak of the windowed discrete-time
// Fourier transform of the judged part at the fundamental (at half the second harmonic where the
// fundamental is weak), searched on a 0.5-cent grid within ±70 cents of the nominal frequency and
// refined to 0.01 cent. Octave and other gross errors are judged against it. Rendered instruments move
// in pitch within a note (built-in vibrato, detuned ensemble voices), so the fine error of each frame
// is judged against the frame's own pitch: the mean of its instantaneous frequency over the frame's
// samples, measured on the clean samples (see FrameReference). Sung vowels have a known instantaneous
// frequency: both their references are its mean over each frame's window. The measurement is checked
// on them: the table's heading gives its median difference from their known mean.
//
// Per row: frames judged, detected (a note reported), octave errors (within 50 cents of a whole number
// of octaves away from the note's reference), other gross errors (further than 50 cents otherwise),
// median and 95th percentile of the absolute error in cents of the remaining frames against the
// frame's own pitch, the median against the note's reference ("med note"), CPU time per second of
// audio in percent of one core (tonescan: feeding and getmiditone only; aubio: the child process's
// user + system time, start-up included), and the two most frequent wrong intervals in cents (rounded
// to 100).
//
// Noise: silence, white noise and red noise (leaky-integrated white noise) at -40, -20 and -6 dBFS
// peak, 20 s each, at every sensitivity 0..6 with both FFT sizes: the share of frames that name a tone.
//
// Latency: a note follows silence, or a note a second, a fifth or an octave below, at a random place
// within 2,049 samples. As a player plays legato, the earlier note is released a random 0..50 ms after
// the new one starts (a sung note fades out over that time while the new one begins). The time from
// the new note's start to the end of the first frame whose message names it (the moment the message
// is posted), over every note: a note never named counts as never (shown as "never" when a percentile
// falls on one); after that, how often the named note changes and how far the cents step from frame
// to frame (what an exercise screen and the tuner's needle see). A passing note a fifth up for 100 ms
// between two of the earlier notes should not be named: counted over every pair, also those whose
// earlier note the detector did not name (their count is printed). The notes a figure leaves out (a
// note never named has no changes or needle steps) are counted below the table. The latency table is
// measured over several draws (3 by default; each draws its own onsets, legato overlaps and sung
// vowels' phases) and then shown as the worst of them. The benchmark fails (exit status 1) when in
// any draw a held note is never named, the p90 of a held case is above 300 ms, or a passing note is
// named in more than 2 % of its pairs.
//
// Usage: bench_pitch_accuracy [--quick] [--no-accuracy] [--no-latency] [--no-aubio] [--only NAME] [--draws N]
//                             [--out table.txt]
//   --no-accuracy leaves out the accuracy table (noise and latency only), --no-latency the latency table,
//   --no-aubio aubio's columns; --only NAME measures accuracy only on sources whose name contains NAME;
//   --draws N measures the latency table over N draws.
#include "analyzer/include/tonescan.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Rate = 11025;
constexpr int Buffer = 2049; // the notes' time unit (the capture buffer of earlier versions)
constexpr int Frame = TONESCAN_PITCH_FRAME;
constexpr int Hop = TONESCAN_PITCH_HOP;
constexpr int BuffersPerNote = 7;
constexpr int NoteSamples = Buffer * BuffersPerNote;
constexpr int FirstJudgedBuffer = 2;
constexpr double PeakLevel = 16384.0;
bool ShowGross = false; // --gross: list every gross error of tonescan on standard error, its audio in /tmp, and
                        // every latency pair never named, with its audio

struct Note {
    int key = 0;
    int offsetCents = 0;
    double nominal = 0.0;          // Hz
    std::vector<int16_t> samples;  // NoteSamples
    std::vector<double> instantHz; // synthetic sources only: instantaneous frequency per sample
    double reference = 0.0;        // Hz, for rendered sources: the whole judged part
    int referenceHarmonic = 1;     // the harmonic the reference is measured on (1 or 2)
    mutable std::map<std::pair<int, int>, double> frameReferences; // by [first, last)
};

struct Source {
    std::string name;
    std::vector<Note> notes;
};

double Nominal(int key, int cents) { return 440.0 * std::pow(2.0, (key + cents / 100.0 - 69.0) / 12.0); }

// ---- rendering ----

std::vector<std::pair<std::string, std::string>> FindSoundFonts()
{
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& [name, path] : {std::pair{"Fluid", "/usr/share/sounds/sf2/FluidR3_GM.sf2"},
                                     std::pair{"TimGM", "/usr/share/sounds/sf2/TimGM6mb.sf2"}})
        if (access(path, R_OK) == 0)
            found.emplace_back(name, path);
    return found;
}

void Normalise(std::vector<double>& x, std::vector<int16_t>& out, double peakLevel = PeakLevel)
{
    double peak = 1e-9;
    for (double v : x)
        peak = std::max(peak, std::abs(v));
    out.resize(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(x[i] / peak * peakLevel));
}

struct Synth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;

    explicit Synth(const std::string& soundFont)
    {
        settings = new_fluid_settings();
        fluid_settings_setnum(settings, "synth.sample-rate", Rate);
        fluid_settings_setint(settings, "synth.reverb.active", 0);
        fluid_settings_setint(settings, "synth.chorus.active", 0);
        fluid_settings_setnum(settings, "synth.gain", 0.5);
        synth = new_fluid_synth(settings);
        if (synth && fluid_synth_sfload(synth, soundFont.c_str(), 1) == FLUID_FAILED) {
            delete_fluid_synth(synth);
            synth = nullptr;
        }
    }
    ~Synth()
    {
        if (synth)
            delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
    std::vector<double> Write(int samples)
    {
        std::vector<float> left(samples), right(samples);
        fluid_synth_write_float(synth, samples, left.data(), 0, 1, right.data(), 0, 1);
        std::vector<double> mono(samples);
        for (int i = 0; i < samples; ++i)
            mono[i] = 0.5 * (left[i] + right[i]);
        return mono;
    }
    void Silence()
    {
        fluid_synth_all_sounds_off(synth, 0);
        Write(Rate / 2);
    }
};

void RenderInstrument(Synth& synth, int program, int keyLow, int keyHigh, Source& source)
{
    fluid_synth_program_change(synth.synth, 0, program);
    for (int key = keyLow; key <= keyHigh; ++key) {
        for (int cents : {-40, 0, 40}) {
            fluid_synth_pitch_bend(synth.synth, 0, 8192 + static_cast<int>(std::lround(cents / 200.0 * 8192.0)));
            fluid_synth_noteon(synth.synth, 0, key, 100);
            std::vector<double> mono = synth.Write(NoteSamples);
            fluid_synth_noteoff(synth.synth, 0, key);
            synth.Silence();
            Note note;
            note.key = key;
            note.offsetCents = cents;
            note.nominal = Nominal(key, cents);
            Normalise(mono, note.samples);
            source.notes.push_back(std::move(note));
        }
    }
    fluid_synth_pitch_bend(synth.synth, 0, 8192);
}

// A sung vowel: a glottal source (harmonics falling 12 dB per octave) through three formants, with
// a vibrato of ±25 cents at 5.5 Hz. `instantHz`, when given, receives the frequency of each sample.
struct Vowel {
    std::array<double, 3> formants;
    std::array<double, 3> bandwidths;
};
const std::array<Vowel, 3> Vowels{{
    {{730, 1090, 2440}, {90, 110, 170}}, // "a"
    {{270, 2290, 3010}, {60, 100, 120}}, // "i"
    {{300, 870, 2240}, {60, 90, 120}},   // "u"
}};

std::vector<double> SungVowel(const Vowel& vowel, double nominal, int samples, std::mt19937& random,
                              std::vector<double>* instantHz = nullptr)
{
    const std::array<double, 3> gains{1.0, 0.5, 0.25};
    std::uniform_real_distribution<double> phase0(0.0, 2.0 * std::numbers::pi);
    const int harmonics = std::max(1, static_cast<int>(4000.0 / nominal));
    std::vector<double> amplitude(harmonics + 1), phase(harmonics + 1);
    for (int k = 1; k <= harmonics; ++k) {
        const double fk = k * nominal;
        double envelope = 0.02;
        for (int i = 0; i < 3; ++i)
            envelope += gains[i]
                / std::sqrt(1.0 + std::pow((fk - vowel.formants[i]) / (vowel.bandwidths[i] / 2.0), 2.0));
        amplitude[k] = envelope / (k * k);
        phase[k] = phase0(random);
    }
    const double vibratoPhase = phase0(random);
    std::vector<double> x(samples);
    if (instantHz)
        instantHz->resize(samples);
    double base = 0.0; // phase of the fundamental in cycles
    for (int i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / Rate;
        const double f = nominal
            * std::pow(2.0, 25.0 * std::sin(2.0 * std::numbers::pi * 5.5 * t + vibratoPhase) / 1200.0);
        if (instantHz)
            (*instantHz)[i] = f;
        base += f / Rate;
        double v = 0.0;
        for (int k = 1; k <= harmonics; ++k)
            v += amplitude[k] * std::sin(2.0 * std::numbers::pi * k * base + phase[k]);
        x[i] = v;
    }
    return x;
}

void RenderVowel(const Vowel& vowel, int keyLow, int keyHigh, Source& source, std::mt19937& random)
{
    for (int key = keyLow; key <= keyHigh; ++key) {
        for (int cents : {-40, 0, 40}) {
            Note note;
            note.key = key;
            note.offsetCents = cents;
            note.nominal = Nominal(key, cents);
            std::vector<double> x = SungVowel(vowel, note.nominal, NoteSamples, random, &note.instantHz);
            Normalise(x, note.samples);
            source.notes.push_back(std::move(note));
        }
    }
}

// ---- reference ----

double DtftPower(const std::vector<double>& x, double f)
{
    const double w = 2.0 * std::numbers::pi * f / Rate;
    double re = 0.0, im = 0.0;
    const double c = std::cos(w), s = std::sin(w);
    double cr = 1.0, ci = 0.0;
    for (double v : x) {
        re += v * cr;
        im -= v * ci;
        const double nr = cr * c - ci * s;
        ci = cr * s + ci * c;
        cr = nr;
    }
    return re * re + im * im;
}

// Peak of the windowed DTFT near `around` (±span cents): a grid of `step` cents, then golden-section
// search.
double PeakNear(const std::vector<double>& x, double around, double* power, double span = 70.0, double step = 0.5)
{
    double bestCents = 0.0, best = -1.0;
    for (double c = -span; c <= span; c += step) {
        const double p = DtftPower(x, around * std::pow(2.0, c / 1200.0));
        if (p > best) {
            best = p;
            bestCents = c;
        }
    }
    double lo = bestCents - step, hi = bestCents + step;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    auto at = [&](double c) { return DtftPower(x, around * std::pow(2.0, c / 1200.0)); };
    double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    double pa = at(a), pb = at(b);
    while (hi - lo > 0.01) {
        if (pa > pb) {
            hi = b;
            b = a;
            pb = pa;
            a = hi - g * (hi - lo);
            pa = at(a);
        } else {
            lo = a;
            a = b;
            pa = pb;
            b = lo + g * (hi - lo);
            pb = at(b);
        }
    }
    const double cents = (lo + hi) / 2.0;
    if (power)
        *power = std::max(pa, pb);
    return around * std::pow(2.0, cents / 1200.0);
}

void SetReference(Note& note)
{
    const int begin = Buffer * (FirstJudgedBuffer - 1);
    std::vector<double> x(note.samples.begin() + begin, note.samples.end());
    const size_t n = x.size();
    for (size_t i = 0; i < n; ++i)
        x[i] *= 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (n - 1));
    double p1 = 0, p2 = 0;
    const double f1 = PeakNear(x, note.nominal, &p1);
    const double f2 = 2.0 * note.nominal < Rate / 2.0 ? PeakNear(x, 2.0 * note.nominal, &p2) / 2.0 : f1;
    note.referenceHarmonic = (p1 < 0.0025 * p2) ? 2 : 1; // fundamental more than 26 dB below the 2nd harmonic
    note.reference = note.referenceHarmonic == 2 ? f2 : f1;
}

// The reference of the whole judged part (rendered sources) or the mean instantaneous frequency over
// the frame (synthetic sources).
double NoteReference(const Note& note, int first, int last)
{
    if (note.instantHz.empty())
        return note.reference;
    first = std::clamp(first, 0, NoteSamples - 1);
    last = std::clamp(last, first + 1, NoteSamples);
    double sum = 0.0;
    for (int i = first; i < last; ++i)
        sum += note.instantHz[i];
    return sum / (last - first);
}

// The pitch of the frame [first, last) itself: the mean of the instantaneous frequency over the
// frame, which is what the sung vowels' reference is. Rendered instruments move in pitch within a
// note (built-in vibrato, detuned ensemble voices), so the whole note's reference does not tell the
// pitch of one frame. Their instantaneous frequency is measured on the clean samples: the harmonic
// the note's reference uses is shifted to 0 Hz, smoothed over two of its periods (which removes the
// other harmonics), and the advance of its phase from the frame's first sample to its last, divided
// by the frame's length, is the mean frequency.
double MeasuredFramePitch(const Note& note, int first, int last)
{
    first = std::clamp(first, 0, NoteSamples - 1);
    last = std::clamp(last, first + 1, NoteSamples);
    const auto key = std::make_pair(first, last);
    if (const auto it = note.frameReferences.find(key); it != note.frameReferences.end())
        return it->second;
    const int h = note.referenceHarmonic;
    const double carrier = h * note.reference;
    const int span = std::max(2, static_cast<int>(std::lround(2.0 * Rate / note.reference)));
    const int half = span / 2;
    // The smoothed, shifted signal at the frame's samples (centres kept inside the note).
    const int from = std::clamp(first, half, NoteSamples - span + half);
    const int to = std::clamp(last - 1, half, NoteSamples - span + half);
    std::vector<double> shiftedRe(NoteSamples), shiftedIm(NoteSamples);
    const int lo = std::max(0, from - half), hi = std::min(NoteSamples, to - half + span);
    for (int i = lo; i < hi; ++i) {
        const double phase = 2.0 * std::numbers::pi * carrier * i / Rate;
        shiftedRe[i] = note.samples[i] * std::cos(phase);
        shiftedIm[i] = -note.samples[i] * std::sin(phase);
    }
    double re = 0.0, im = 0.0;
    for (int i = from - half; i < from - half + span; ++i) {
        re += shiftedRe[i];
        im += shiftedIm[i];
    }
    double previous = std::atan2(im, re), advance = 0.0;
    for (int centre = from + 1; centre <= to; ++centre) {
        const int out = centre - 1 - half, in = centre - half + span - 1;
        re += shiftedRe[in] - shiftedRe[out];
        im += shiftedIm[in] - shiftedIm[out];
        const double phase = std::atan2(im, re);
        double step = phase - previous;
        step -= 2.0 * std::numbers::pi * std::round(step / (2.0 * std::numbers::pi));
        advance += step;
        previous = phase;
    }
    const double f = to > from ? (carrier + advance / (2.0 * std::numbers::pi) * Rate / (to - from)) / h
                               : note.reference;
    note.frameReferences.emplace(key, f);
    return f;
}

double FrameReference(const Note& note, int first, int last)
{
    return note.instantHz.empty() ? MeasuredFramePitch(note, first, last) : NoteReference(note, first, last);
}

// ---- scoring ----

struct Score {
    int frames = 0;
    int detected = 0;
    int octave = 0;
    int gross = 0;
    std::vector<double> errors;         // against the frame's own reference
    std::vector<double> noteErrors;     // against the whole note's reference
    std::map<long, int> grossIntervals; // gross and octave errors rounded to 100 cents
    double cpuSeconds = 0.0;
    double audioSeconds = 0.0;

    // Octave and other gross errors are judged against the note's reference (the note played), the
    // fine error of the other frames against the frame's own pitch (`reference`), and, for comparison,
    // against the note's reference.
    void Add(double freq, double reference, double noteReference)
    {
        ++frames;
        if (!(freq > 0.0))
            return;
        ++detected;
        const double e = 1200.0 * std::log2(freq / noteReference);
        if (std::abs(e) > 50.0) {
            ++grossIntervals[std::lround(e / 100.0) * 100];
            if (std::abs(e - 1200.0 * std::round(e / 1200.0)) <= 50.0)
                ++octave;
            else
                ++gross;
            if (ShowGross)
                std::cerr << "gross: " << freq << " Hz against " << noteReference << " Hz (frame " << reference
                          << " Hz)\n";
            return;
        }
        noteErrors.push_back(std::abs(e));
        errors.push_back(std::abs(1200.0 * std::log2(freq / reference)));
    }
    void Merge(const Score& o)
    {
        frames += o.frames;
        detected += o.detected;
        octave += o.octave;
        gross += o.gross;
        errors.insert(errors.end(), o.errors.begin(), o.errors.end());
        noteErrors.insert(noteErrors.end(), o.noteErrors.begin(), o.noteErrors.end());
        for (const auto& [interval, count] : o.grossIntervals)
            grossIntervals[interval] += count;
        cpuSeconds += o.cpuSeconds;
        audioSeconds += o.audioSeconds;
    }
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * v.size())) - (p > 0 ? 1 : 0));
    return v[i];
}

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double ChildrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// ---- tonescan ----

struct Pending {
    std::vector<int> ready;
    static void Callback(void* context, const tonescan_message* m)
    {
        if (m->message == TONESCAN_PITCH_READY)
            static_cast<Pending*>(context)->ready.push_back(m->wparam);
    }
};

// The duration of the getmiditone calls (wall clock), by FFT size: the program's guard switches to
// the short FFT after a call of more than 100 ms.
struct CallTimes {
    double longestMs = 0.0;
    double totalMs = 0.0;
    long calls = 0;
};
std::array<CallTimes, 2> ToneCalls; // [0] short, [1] long

double WallMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// One analyzer with the program's harmonics default (odd and even) and the given FFT size and
// pitch sensitivity (index into the program's table; the peak threshold is its value × 65,536).
constexpr std::array<int, 7> PeakThresholds{3, 10, 20, 40, 70, 105, 145};

struct Analyzer {
    const kv::tonescan::Api& api = kv::tonescan::Linked();
    Pending pending;
    int64_t fed = 0;
    double cpuSeconds = 0.0;

    bool longFft = false;

    Analyzer(bool longFft, int sensitivity)
        : longFft(longFft)
    {
        api.setsource(TONESCAN_SOURCE_FEED);
        api.init(&Pending::Callback, &pending);
        api.setparameters(25, longFft ? 1 : 0, PeakThresholds[size_t(sensitivity)] * 65536.0);
        api.set4harmonics(1.0, 0.7, 0.4, 0.15);
        api.setconcertpitch(440.0);
        api.samplestart();
    }
    ~Analyzer()
    {
        api.samplestop();
        api.close();
    }
    // Feeds samples a hop at a time, as the device delivers them; for each frame posted, (sample
    // position just after its end, note, cents, frequency). From the start a hop ends each frame.
    struct Result {
        int64_t end;
        int note;
        int cents;
        double freq;
    };
    std::vector<Result> Feed(const int16_t* samples, int count)
    {
        std::vector<Result> results;
        const double cpuStart = ThreadCpuSeconds();
        for (int done = 0; done < count;) {
            const int n = std::min(Hop, count - done);
            pending.ready.clear();
            api.feed(samples + done, n, fed * 1000000000 / Rate);
            fed += n;
            done += n;
            for (int index : pending.ready) {
                int32_t cents = 0;
                double freq = 0.0;
                const double callStart = WallMs();
                const uint8_t tone = api.getmiditone(static_cast<uint8_t>(index), &cents, &freq);
                const double callMs = WallMs() - callStart;
                CallTimes& times = ToneCalls[longFft ? 1 : 0];
                times.longestMs = std::max(times.longestMs, callMs);
                times.totalMs += callMs;
                ++times.calls;
                results.push_back({fed, tone, tone > 0 ? cents : 0, tone > 0 ? freq : 0.0});
            }
        }
        cpuSeconds += ThreadCpuSeconds() - cpuStart;
        return results;
    }
};

Score RunTonescan(const std::vector<const Note*>& notes, const std::vector<std::vector<int16_t>>& audio, bool longFft,
                  int sensitivity)
{
    Score score;
    for (size_t n = 0; n < notes.size(); ++n) {
        const Note& note = *notes[n];
        // A fresh analyzer for each note: the note filter starts empty.
        Analyzer analyzer(longFft, sensitivity);
        const auto results = analyzer.Feed(audio[n].data(), NoteSamples);
        score.cpuSeconds += analyzer.cpuSeconds;
        score.audioSeconds += static_cast<double>(NoteSamples) / Rate;
        for (size_t frame = 0; frame < results.size(); ++frame) {
            // The frames within the judged part: the same part of the note as before the frames
            // overlapped (from buffer 2 for the short transform, the end of buffer 0 for the long).
            const int last = static_cast<int>(results[frame].end);
            const int first = last - (longFft ? 2 * Frame : Frame);
            if (last < FirstJudgedBuffer * Buffer + Frame || last > NoteSamples)
                continue;
            const int f = static_cast<int>(frame);
            const int before = score.octave + score.gross;
            score.Add(results[frame].freq, FrameReference(note, first, last), NoteReference(note, first, last));
            if (ShowGross && score.octave + score.gross > before) {
                // The note's audio as fed, for a closer look: 16-bit mono at 11,025 Hz.
                const std::string path = "/tmp/kv_gross_" + std::to_string(note.key) + "_"
                    + std::to_string(note.offsetCents) + "_" + std::to_string(f) + (longFft ? "_long" : "_short")
                    + ".raw";
                std::ofstream(path, std::ios::binary)
                    .write(reinterpret_cast<const char*>(audio[n].data()), NoteSamples * 2);
                std::cerr << "  key " << note.key << " " << note.offsetCents << " c, frame " << f << ": " << path
                          << "\n";
            }
        }
    }
    return score;
}

std::vector<int16_t> Scaled(const std::vector<int16_t>& samples, double gain)
{
    std::vector<int16_t> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(samples[i] * gain));
    return out;
}

// Each 2,049-sample capture buffer scaled to the given peak.
std::vector<int16_t> BuffersAtPeak(const std::vector<int16_t>& samples, double peak)
{
    std::vector<int16_t> out(samples.size());
    for (size_t begin = 0; begin < samples.size(); begin += Buffer) {
        const size_t end = std::min(samples.size(), begin + Buffer);
        int highest = 1;
        for (size_t i = begin; i < end; ++i)
            highest = std::max(highest, std::abs(int(samples[i])));
        for (size_t i = begin; i < end; ++i)
            out[i] = static_cast<int16_t>(std::lround(samples[i] * peak / highest));
    }
    return out;
}

// ---- noise ----

std::vector<int16_t> Noise(bool red, double peakDbfs, int samples, std::mt19937& random)
{
    std::normal_distribution<double> white(0.0, 1.0);
    std::vector<double> x(samples);
    double state = 0.0;
    for (double& v : x) {
        const double w = white(random);
        state = red ? 0.995 * state + w : w; // red: 6 dB per octave down above about 9 Hz
        v = state;
    }
    std::vector<int16_t> out;
    Normalise(x, out, 32768.0 * std::pow(10.0, peakDbfs / 20.0));
    return out;
}

// ---- latency ----

struct LatencyCase {
    std::string name;
    int interval = 0;     // semitones up from the earlier note; -1: after silence
    bool passing = false; // the new note lasts PassingSamples, then the earlier one sounds again
};
constexpr int PassingSamples = Rate / 10;
// The latency table is measured over several draws (seeds from this one up).
constexpr uint32_t FirstLatencySeed = 20261215;

// One note: `held` samples sounding, then its release up to `length` samples, at the gain that puts
// the peak of the same note held for `length` samples at `peak` (a short note keeps its level
// against a long one).
std::vector<double> RenderedNote(Synth& synth, int key, int held, int length, double peak)
{
    auto render = [&](int sounding) {
        fluid_synth_noteon(synth.synth, 0, key, 100);
        std::vector<double> x = synth.Write(sounding);
        fluid_synth_noteoff(synth.synth, 0, key);
        if (length > sounding) {
            const std::vector<double> release = synth.Write(length - sounding);
            x.insert(x.end(), release.begin(), release.end());
        }
        synth.Silence();
        return x;
    };
    double top = 1e-9;
    for (double v : render(length))
        top = std::max(top, std::abs(v));
    std::vector<double> x = render(held);
    for (double& v : x)
        v *= peak / top;
    return x;
}

// What the program is told about a new note: milliseconds from its start to the end of the first
// frame that names it (< 0: never named); after that, how often the named note changes (to another
// note or to none: each change ends a held note of the exercise screens) and the mean step of the
// cents between successive frames naming it (the tuner's needle).
struct Heard {
    int before = 0; // the note named by the last frame before the new note
    double latencyMs = -1.0;
    int changes = 0;
    double needleStep = NAN;
};

Heard Hear(const std::vector<int16_t>& audio, int onset, int key, bool longFft, int sensitivity)
{
    Analyzer analyzer(longFft, sensitivity);
    Heard heard;
    int previousNote = -1, previousCents = 0, steps = 0;
    double stepSum = 0.0;
    for (const auto& r : analyzer.Feed(audio.data(), static_cast<int>(audio.size()))) {
        if (r.end <= onset)
            heard.before = r.note;
        if (heard.latencyMs < 0.0) {
            if (r.end > onset && r.note == key)
                heard.latencyMs = 1000.0 * static_cast<double>(r.end - onset) / Rate;
            else
                continue;
        } else if (r.note != previousNote) {
            ++heard.changes;
        } else if (r.note == key) {
            stepSum += std::abs(r.cents - previousCents);
            ++steps;
        }
        previousNote = r.note;
        previousCents = r.cents;
    }
    if (steps > 0)
        heard.needleStep = stepSum / steps;
    return heard;
}

// ---- aubio ----

void WriteWav(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate = Rate)
{
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

// aubio runs at the rate of a sound card: the audio, band-limited below 5,512 Hz, raised to four
// times its rate by windowed-sinc interpolation (its content unchanged). At 11,025 Hz itself aubio's
// yinfft misnames pure tones an octave down, which would measure the rate and not the method.
constexpr int AubioFactor = 4;
std::vector<int16_t> Upsampled(const std::vector<int16_t>& in)
{
    constexpr int Taps = 32; // input samples either side
    std::vector<std::array<double, 2 * Taps>> kernel(AubioFactor);
    for (int phase = 0; phase < AubioFactor; ++phase)
        for (int k = 0; k < 2 * Taps; ++k) {
            const double x = (k - Taps + 1) - static_cast<double>(phase) / AubioFactor; // distance in input samples
            const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            const double w = 0.42 + 0.5 * std::cos(std::numbers::pi * x / Taps)
                + 0.08 * std::cos(2 * std::numbers::pi * x / Taps);
            kernel[phase][k] = sinc * w;
        }
    std::vector<int16_t> out(in.size() * AubioFactor);
    const long n = static_cast<long>(in.size());
    for (long i = 0; i < n; ++i)
        for (int phase = 0; phase < AubioFactor; ++phase) {
            double sum = 0.0;
            for (int k = 0; k < 2 * Taps; ++k) {
                const long j = i + k - Taps + 1;
                if (j >= 0 && j < n)
                    sum += in[j] * kernel[phase][k];
            }
            out[i * AubioFactor + phase] = static_cast<int16_t>(std::clamp(std::lround(sum), -32768L, 32767L));
        }
    return out;
}

bool HaveAubio() { return std::system("command -v aubiopitch >/dev/null 2>&1") == 0; }

Score RunAubio(const std::vector<const Note*>& notes, const std::vector<std::vector<int16_t>>& audio,
               const std::string& method, const std::string& wavPath)
{
    Score score;
    std::vector<int16_t> all;
    for (const auto& a : audio)
        all.insert(all.end(), a.begin(), a.end());
    WriteWav(wavPath, Upsampled(all), Rate * AubioFactor);
    const int bufsize = 4096, hop = 2048; // in samples at 11,025 Hz: aubio gets four times as many
    const std::string command = "aubiopitch -i '" + wavPath + "' -r " + std::to_string(Rate * AubioFactor) + " -p "
        + method + " -B " + std::to_string(bufsize * AubioFactor) + " -H " + std::to_string(hop * AubioFactor)
        + " -T samples 2>/dev/null";
    const double cpuStart = ChildrenCpuSeconds();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return score;
    std::vector<std::pair<long, double>> frames;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        double t = 0, f = 0;
        if (std::sscanf(line, "%lf %lf", &t, &f) == 2)
            frames.emplace_back(std::lround(t / AubioFactor), f);
    }
    pclose(pipe);
    score.cpuSeconds = ChildrenCpuSeconds() - cpuStart;
    score.audioSeconds = static_cast<double>(all.size()) / Rate;
    for (const auto& [position, freq] : frames) {
        // The frame at sample position p analyses samples [p + hop - bufsize, p + hop).
        const long first = position + hop - bufsize, last = position + hop;
        if (first < 0)
            continue;
        const long n = first / NoteSamples;
        if (n >= static_cast<long>(notes.size()) || last > (n + 1) * NoteSamples)
            continue;
        const long offset = first - n * NoteSamples;
        if (offset < Buffer * (FirstJudgedBuffer - 1))
            continue;
        const int firstSample = static_cast<int>(offset), lastSample = static_cast<int>(offset + bufsize);
        score.Add(freq, FrameReference(*notes[n], firstSample, lastSample),
                  NoteReference(*notes[n], firstSample, lastSample));
    }
    return score;
}

// ---- table ----

std::string Row(const std::string& source, const std::string& condition, const std::string& method, const Score& s)
{
    char text[320];
    const double f = std::max(1, s.frames);
    // The two most frequent wrong intervals.
    std::vector<std::pair<int, long>> common;
    for (const auto& [interval, count] : s.grossIntervals)
        common.emplace_back(count, interval);
    std::sort(common.rbegin(), common.rend());
    std::string wrong;
    for (size_t i = 0; i < common.size() && i < 2; ++i) {
        if (i > 0)
            wrong += ' ';
        wrong += std::to_string(common[i].second);
    }
    std::snprintf(
        text, sizeof text,
        "| %-20s | %-5s | %-29s | %6d | %6.1f %% | %6.1f %% | %6.1f %% | %7.2f | %7.2f | %8.2f | %6.3f %% | %-11s |",
        source.c_str(), condition.c_str(), method.c_str(), s.frames, 100.0 * s.detected / f, 100.0 * s.octave / f,
        100.0 * s.gross / f, Percentile(s.errors, 0.5), Percentile(s.errors, 0.95), Percentile(s.noteErrors, 0.5),
        s.audioSeconds > 0 ? 100.0 * s.cpuSeconds / s.audioSeconds : 0.0, wrong.c_str());
    return text;
}

std::vector<std::vector<int16_t>> WithNoise(const std::vector<const Note*>& notes, double snrDb, std::mt19937& random)
{
    std::vector<std::vector<int16_t>> out;
    for (const Note* note : notes) {
        const int begin = Buffer * (FirstJudgedBuffer - 1);
        double power = 0.0;
        for (int i = begin; i < NoteSamples; ++i)
            power += static_cast<double>(note->samples[i]) * note->samples[i];
        power /= NoteSamples - begin;
        std::normal_distribution<double> noise(0.0, std::sqrt(power / std::pow(10.0, snrDb / 10.0)));
        std::vector<int16_t> samples(NoteSamples);
        for (int i = 0; i < NoteSamples; ++i)
            samples[i] = static_cast<int16_t>(
                std::clamp(std::lround(note->samples[i] + noise(random)), -32768L, 32767L));
        out.push_back(std::move(samples));
    }
    return out;
}

// ---- latency table ----

// The figures of one row of the latency table (one case, one FFT size) in one draw.
struct LatencyRow {
    std::string name;
    bool longFft = false;
    bool passing = false;
    size_t notes = 0, named = 0;
    double median = 0, p90 = 0; // ms; infinite: never
    double changes = 0;         // per named note
    double needle = NAN;        // cents
};

// What a latency row must show in every draw: every held note named, nine in ten held notes named
// within 300 ms, a passing note named in at most 2 % of the pairs.
constexpr double MostP90Ms = 300.0;
constexpr double MostPassingNamed = 0.02;

std::string LatencyText(double ms)
{
    char text[16];
    if (std::isinf(ms))
        std::snprintf(text, sizeof text, "never");
    else
        std::snprintf(text, sizeof text, "%.0f", ms);
    return text;
}

std::string LatencyLine(const LatencyRow& r)
{
    char needleText[16] = "-"; // no note named in two frames in a row
    if (!std::isnan(r.needle))
        std::snprintf(needleText, sizeof needleText, "%.2f", r.needle);
    char line[200];
    std::snprintf(line, sizeof line, "| %-13s | %-5s | %5zu | %5.1f%% | %6s | %6s | %7.2f | %6s |", r.name.c_str(),
                  r.longFft ? "long" : "short", r.notes, 100.0 * r.named / std::max<size_t>(1, r.notes),
                  r.passing ? "-" : LatencyText(r.median).c_str(), r.passing ? "-" : LatencyText(r.p90).c_str(),
                  r.changes, needleText);
    return line;
}

// What a row of one draw fails of its checks (empty: none).
std::vector<std::string> LatencyFailures(const LatencyRow& r, uint32_t seed)
{
    std::vector<std::string> failures;
    const std::string where = r.name + (r.longFft ? ", long FFT" : ", short FFT") + " (draw " + std::to_string(seed)
        + "): ";
    if (r.passing) {
        if (double(r.named) > MostPassingNamed * double(r.notes))
            failures.push_back(where + std::to_string(r.named) + " of " + std::to_string(r.notes)
                               + " passing notes named (at most 2 %)");
    } else {
        if (r.named < r.notes)
            failures.push_back(where + std::to_string(r.notes - r.named) + " notes never named");
        if (!(r.p90 <= MostP90Ms))
            failures.push_back(where + "p90 " + LatencyText(r.p90) + " ms (at most 300)");
    }
    return failures;
}

// The latency table of one draw (the onsets, the legato overlaps and the sung vowels' phases drawn
// from `seed`); returns its rows.
template <typename Print>
std::vector<LatencyRow> PrintLatency(Print& print, const std::vector<std::pair<std::string, std::string>>& soundFonts,
                                     bool quick, uint32_t seed)
{
    std::vector<LatencyRow> rows;
    // Draws of its own: the table is the same whether or not the accuracy table ran before it.
    std::mt19937 random(seed);
    print("");
    print("Latency, draw " + std::to_string(seed)
          + ": from a note's start to the first message that names it (ms), notes at -12 dBFS peak,");
    print("sensitivity 3; the earlier note is released 0..50 ms after the new one starts (legato); start at a random");
    print("place in a buffer. median and p90 are over every note: a note never named counts as never.");
    print(
        "\"passing\": a note a fifth up for 100 ms, then the earlier note again (named: how often the short note is,");
    print("over every pair).");
    print("changes: how often per note the named note changes after it was first named (to another or to none);");
    print("needle: the median over the notes of the mean step in cents between successive frames naming the note;");
    print("the notes left out of a figure are counted below the table.");
    print("| case          | FFT   | notes | named  | median | p90    | changes | needle |");
    print("|---------------|-------|-------|--------|--------|--------|---------|--------|");
    const std::vector<LatencyCase> cases{
        {"after silence", -1}, {"a second up", 2}, {"a fifth up", 7}, {"passing", 7, true}, {"an octave up", 12}};
    const int before = Rate, after = 3 * Rate / 2;
    struct Pair {
        int key;
        int onset;
        std::vector<int16_t> samples;
        std::string name; // the instrument or vowel
    };
    std::map<std::string, std::vector<Pair>> pairs; // by case
    std::uniform_int_distribution<int> place(0, Buffer - 1);
    std::uniform_int_distribution<int> overlapSamples(0, Rate / 20); // the legato overlap, 0..50 ms
    const double latencyPeak = std::pow(10.0, -12.0 / 20.0) * 32768.0;
    for (const LatencyCase& c : cases) {
        auto& list = pairs[c.name];
        for (int key = 45; key <= (quick ? 57 : 76); key += quick ? 3 : 1) {
            const int earlier = key - std::max(0, c.interval);
            const int onset = before + place(random);
            const int overlap = c.interval >= 0 ? overlapSamples(random) : 0;
            if (!soundFonts.empty()) {
                Synth synth(soundFonts.front().second);
                for (int program : {0, 24, 40, 52, 56, 68, 71, 73}) {
                    // Each note rendered alone at the level of the table's heading and the notes added:
                    // a note softer than the one before would measure the level gate instead.
                    fluid_synth_program_change(synth.synth, 0, program);
                    const int total = onset + after;
                    std::vector<double> x(total, 0.0);
                    auto add = [&](const std::vector<double>& note, int at) {
                        for (size_t i = 0; i < note.size() && at + static_cast<int>(i) < total; ++i)
                            x[at + i] += note[i];
                    };
                    if (c.interval >= 0)
                        add(RenderedNote(synth, earlier, onset + overlap, total, latencyPeak), 0);
                    add(RenderedNote(synth, key, c.passing ? PassingSamples : after, after, latencyPeak), onset);
                    if (c.passing)
                        add(RenderedNote(synth, earlier, after - PassingSamples, after - PassingSamples, latencyPeak),
                            onset + PassingSamples);
                    Pair pair{key, onset, {}, "program " + std::to_string(program)};
                    pair.samples.resize(x.size());
                    for (size_t i = 0; i < x.size(); ++i)
                        pair.samples[i] = static_cast<int16_t>(std::clamp(std::lround(x[i]), -32768L, 32767L));
                    list.push_back(std::move(pair));
                }
            }
            for (const Vowel& vowel : Vowels) {
                // Each sung note at the level of the table's heading: the vowel's formants favour
                // one pitch over another by up to 11 dB, which would measure the level gate instead.
                std::vector<int16_t> first(onset + overlap, 0);
                if (c.interval >= 0) {
                    // The earlier note sounds on into the new one, fading out over the overlap.
                    std::vector<double> x = SungVowel(vowel, Nominal(earlier, 0), onset + overlap, random);
                    Normalise(x, first, latencyPeak);
                    for (int i = 0; i < overlap; ++i)
                        first[onset + i] = static_cast<int16_t>(first[onset + i] * (1.0 - (i + 1.0) / (overlap + 1.0)));
                }
                std::vector<double> y = SungVowel(vowel, Nominal(key, 0), c.passing ? PassingSamples : after, random);
                Pair pair{key, onset, {}, "vowel " + std::to_string(&vowel - Vowels.data())};
                std::vector<int16_t> second;
                Normalise(y, second, latencyPeak);
                pair.samples.assign(first.begin(), first.begin() + onset);
                pair.samples.insert(pair.samples.end(), second.begin(), second.end());
                for (int i = 0; i < overlap && onset + i < static_cast<int>(pair.samples.size()); ++i)
                    pair.samples[onset + i] = static_cast<int16_t>(
                        std::clamp(pair.samples[onset + i] + static_cast<int>(first[onset + i]), -32768, 32767));
                if (c.passing) {
                    std::vector<double> z = SungVowel(vowel, Nominal(earlier, 0), after - PassingSamples, random);
                    Normalise(z, second, latencyPeak);
                    pair.samples.insert(pair.samples.end(), second.begin(), second.end());
                }
                list.push_back(std::move(pair));
            }
        }
    }
    std::vector<std::string> leftOut;
    for (const LatencyCase& c : cases)
        for (bool longFft : {false, true}) {
            std::vector<double> ms, needle;
            int changes = 0;
            size_t notes = 0, named = 0, earlierUnnamed = 0, namedAfterUnnamed = 0;
            const auto& list = pairs[c.name];
            for (const Pair& pair : list) {
                const Heard heard = Hear(pair.samples, pair.onset, pair.key, longFft, 3);
                ++notes;
                // Over every note: one never named counts as never.
                ms.push_back(heard.latencyMs >= 0.0 ? heard.latencyMs : INFINITY);
                if (heard.latencyMs >= 0.0) {
                    ++named;
                    changes += heard.changes;
                    if (!std::isnan(heard.needleStep))
                        needle.push_back(heard.needleStep);
                }
                // A passing note after an earlier note that was not named (a low piano note below the
                // level) follows what the program took for silence.
                if (c.interval >= 0 && heard.before != pair.key - c.interval) {
                    ++earlierUnnamed;
                    namedAfterUnnamed += heard.latencyMs >= 0.0;
                }
                if (ShowGross && (heard.latencyMs >= 0.0) == c.passing) {
                    std::cerr << (c.passing ? "named: " : "not named: ") << c.name << (longFft ? " long" : " short")
                              << ", key " << pair.key << ", " << pair.name << "\n";
                    std::string path = "/tmp/kv_latency_" + std::to_string(pair.key) + "_" + pair.name + "_onset_"
                        + std::to_string(pair.onset) + ".raw";
                    std::replace(path.begin(), path.end(), ' ', '_');
                    std::ofstream(path, std::ios::binary)
                        .write(reinterpret_cast<const char*>(pair.samples.data()),
                               static_cast<std::streamsize>(pair.samples.size() * 2));
                    std::cerr << "  " << path << "\n";
                }
            }
            LatencyRow row;
            row.name = c.name;
            row.longFft = longFft;
            row.passing = c.passing;
            row.notes = notes;
            row.named = named;
            row.median = Percentile(ms, 0.5);
            row.p90 = Percentile(ms, 0.9);
            row.changes = static_cast<double>(changes) / std::max<size_t>(1, named);
            if (!needle.empty())
                row.needle = Percentile(needle, 0.5);
            print(LatencyLine(row));
            rows.push_back(row);
            // What no figure of the row counts, and why.
            std::string out = "  " + c.name + ", " + (longFft ? "long" : "short") + ": ";
            const size_t neverNamed = notes - named;
            const size_t noNeedle = named - needle.size();
            if (neverNamed == 0 && noNeedle == 0)
                out += "none left out";
            else {
                if (neverNamed > 0)
                    out += std::to_string(neverNamed) + " never named, left out of changes and needle";
                if (noNeedle > 0)
                    out += std::string(neverNamed > 0 ? "; " : "") + std::to_string(noNeedle)
                        + " named in no two frames in a row, left out of needle";
            }
            if (c.interval >= 0 && earlierUnnamed > 0) {
                char also[160];
                std::snprintf(also, sizeof also,
                              " (in %zu pairs the earlier note was not named; %zu of those notes named)",
                              earlierUnnamed, namedAfterUnnamed);
                out += also;
            }
            leftOut.push_back(out);
        }
    print("Left out of a figure (every pair is in named, median and p90):");
    for (const std::string& line : leftOut)
        print(line);
    return rows;
}

// Each row's worst over the draws: the fewest held notes named, the most passing notes named, the
// largest median, p90, changes and needle step.
std::vector<LatencyRow> WorstOfDraws(const std::vector<std::vector<LatencyRow>>& draws)
{
    std::vector<LatencyRow> worst;
    for (const auto& rows : draws)
        for (size_t i = 0; i < rows.size(); ++i) {
            if (worst.size() <= i) {
                worst.push_back(rows[i]);
                continue;
            }
            LatencyRow& w = worst[i];
            const LatencyRow& r = rows[i];
            const double share = double(r.named) / double(std::max<size_t>(1, r.notes));
            const double worstShare = double(w.named) / double(std::max<size_t>(1, w.notes));
            if (r.passing ? share > worstShare : share < worstShare) {
                w.named = r.named;
                w.notes = r.notes;
            }
            w.median = std::max(w.median, r.median);
            w.p90 = std::max(w.p90, r.p90);
            w.changes = std::max(w.changes, r.changes);
            if (!std::isnan(r.needle))
                w.needle = std::isnan(w.needle) ? r.needle : std::max(w.needle, r.needle);
        }
    return worst;
}

} // namespace

int main(int argc, char** argv)
{
    bool quick = false;
    bool accuracy = true;
    bool latency = true;
    bool withAubio = true;
    std::string only; // sources whose name contains it
    std::string outPath;
    int draws = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--no-accuracy") == 0)
            accuracy = false;
        else if (std::strcmp(argv[i], "--gross") == 0)
            ShowGross = true;
        else if (std::strcmp(argv[i], "--no-latency") == 0)
            latency = false;
        else if (std::strcmp(argv[i], "--no-aubio") == 0)
            withAubio = false;
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            outPath = argv[++i];
        else if (std::strcmp(argv[i], "--draws") == 0 && i + 1 < argc)
            draws = std::max(1, std::atoi(argv[++i]));
    }
    const int keyLow = 40, keyHigh = quick ? 52 : 84; // E2 .. C6
    std::ostringstream table;
    auto print = [&](const std::string& line) {
        table << line << "\n";
        std::cout << line << std::endl;
    };

    const auto soundFonts = FindSoundFonts();
    std::vector<Source> sources;
    const std::pair<const char*, int> instruments[] = {
        {"piano", 0},    {"nylon guitar", 24}, {"violin", 40}, {"choir aahs", 52}, {"voice oohs", 53},
        {"trumpet", 56}, {"trombone", 57},     {"oboe", 68},   {"clarinet", 71},   {"flute", 73}};
    if (soundFonts.empty())
        std::cerr << "No General MIDI SoundFont found: rendered instruments are skipped.\n";
    for (const auto& [fontName, path] : accuracy ? soundFonts : decltype(soundFonts){}) {
        Synth synth(path);
        if (!synth.synth)
            continue;
        for (const auto& [name, program] : instruments) {
            Source source{std::string(name) + " / " + fontName, {}};
            RenderInstrument(synth, program, keyLow, keyHigh, source);
            sources.push_back(std::move(source));
        }
    }
    std::mt19937 random(20261214);
    {
        Source sines{"pure sine", {}};
        for (int key = keyLow; key <= keyHigh; ++key)
            for (int cents : {-40, 0, 40}) {
                Note note;
                note.key = key;
                note.offsetCents = cents;
                note.nominal = Nominal(key, cents);
                note.instantHz.assign(NoteSamples, note.nominal);
                std::vector<double> x(NoteSamples);
                for (int i = 0; i < NoteSamples; ++i)
                    x[i] = std::sin(2.0 * std::numbers::pi * note.nominal * i / Rate);
                Normalise(x, note.samples);
                sines.notes.push_back(std::move(note));
            }
        sources.push_back(std::move(sines));
    }
    {
        Source vowels{"sung vowels", {}};
        for (const Vowel& vowel : Vowels)
            RenderVowel(vowel, keyLow, keyHigh, vowels, random);
        sources.push_back(std::move(vowels));
    }
    for (Source& source : sources)
        for (Note& note : source.notes)
            SetReference(note);
    // The measured pitch of a frame against the known mean of the sung vowels' frames.
    std::vector<double> check;
    for (const Note& note : sources.back().notes)
        for (int f = FirstJudgedBuffer; f < BuffersPerNote; ++f)
            check.push_back(std::abs(1200.0
                                     * std::log2(MeasuredFramePitch(note, f * Buffer, f * Buffer + 2048)
                                                 / NoteReference(note, f * Buffer, f * Buffer + 2048))));

    const bool aubio = withAubio && HaveAubio();
    if (!aubio)
        std::cerr << "aubiopitch not found (Debian package aubio-tools): its columns are skipped.\n";
    const std::string wavPath = "/tmp/kv_pitch_accuracy_" + std::to_string(getpid()) + ".wav";

    // ---- accuracy ----
    std::string fonts;
    for (const auto& [name, path] : soundFonts)
        fonts += (fonts.empty() ? "" : ", ") + name + " = " + path;
    print("Accuracy. SoundFonts: " + (fonts.empty() ? std::string("none") : fonts) + "; notes E2.."
          + (quick ? "E3" : "C6") + " at -40/0/+40 cents; frames 2..6 of each note");
    print("Frame pitch measured on the sung vowels' frames against their known mean: median "
          + std::to_string(Percentile(check, 0.5)) + " cents, p95 " + std::to_string(Percentile(check, 0.95))
          + " cents");
    print("s0: most sensitive setting; s3: the default setting (short FFT, sensitivity 3) with every capture buffer at "
          "-12 dBFS");
    print("peak (\"-12 dB\"), or with the whole note normalised to -12 dBFS peak (\"note -12 dB\": decaying notes fall "
          "below it)");
    print("| source               | SNR   | method                        | frames | detected | octave   | gross    | "
          "median  | p95     | med note | CPU/s audio | wrong by    |");
    print("|----------------------|-------|-------------------------------|--------|----------|----------|----------|--"
          "-------|---------|----------|-------------|-------------|");
    std::map<std::string, Score> totals;
    const std::vector<std::string> methods = {
        "tonescan long s0", "tonescan short s0", "tonescan short s3 -12 dB", "tonescan short s3 note -12 dB",
        "aubio yinfft",     "aubio yin"};
    const double minus12 = std::pow(10.0, -12.0 / 20.0) * 32768.0 / PeakLevel;
    for (const Source& source : accuracy ? sources : std::vector<Source>{}) {
        if (source.name.find(only) == std::string::npos)
            continue;
        std::vector<const Note*> notes;
        for (const Note& note : source.notes)
            notes.push_back(&note);
        for (const char* condition : {"clean", "20 dB"}) {
            std::vector<std::vector<int16_t>> audio;
            if (std::strcmp(condition, "clean") == 0)
                for (const Note* note : notes)
                    audio.push_back(note->samples);
            else
                audio = WithNoise(notes, 20.0, random);
            for (const std::string& method : methods) {
                Score score;
                if (method == "tonescan long s0") {
                    score = RunTonescan(notes, audio, true, 0);
                } else if (method == "tonescan short s0") {
                    score = RunTonescan(notes, audio, false, 0);
                } else if (method == "tonescan short s3 -12 dB") {
                    // Every capture buffer at -12 dBFS peak: a decaying note is judged at the level
                    // it has in each frame.
                    std::vector<std::vector<int16_t>> frames;
                    for (const auto& a : audio)
                        frames.push_back(BuffersAtPeak(a, 32768.0 * std::pow(10.0, -12.0 / 20.0)));
                    score = RunTonescan(notes, frames, false, 3);
                } else if (method == "tonescan short s3 note -12 dB") {
                    std::vector<std::vector<int16_t>> quieter;
                    for (const auto& a : audio)
                        quieter.push_back(Scaled(a, minus12));
                    score = RunTonescan(notes, quieter, false, 3);
                } else if (aubio) {
                    score = RunAubio(notes, audio, method == "aubio yinfft" ? "yinfft" : "yin", wavPath);
                } else {
                    continue;
                }
                print(Row(source.name, condition, method, score));
                totals[std::string(condition) + "|" + method].Merge(score);
            }
        }
    }
    for (const char* condition : {"clean", "20 dB"})
        for (const std::string& method : methods)
            if (totals.count(std::string(condition) + "|" + method))
                print(Row("all", condition, method, totals[std::string(condition) + "|" + method]));
    unlink(wavPath.c_str());

    // ---- noise ----
    print("");
    print("Noise: share of frames that name a tone, by pitch sensitivity 0 (most sensitive) .. 6; 20 s each");
    print("| input           | FFT   | s0     | s1     | s2     | s3     | s4     | s5     | s6     |");
    print("|-----------------|-------|--------|--------|--------|--------|--------|--------|--------|");
    const int noiseSamples = (quick ? 5 : 20) * Rate;
    struct NoiseInput {
        std::string name;
        std::vector<int16_t> samples;
    };
    std::vector<NoiseInput> noises{{"silence", std::vector<int16_t>(noiseSamples, 0)}};
    for (bool red : {false, true})
        for (double level : {-40.0, -20.0, -6.0})
            noises.push_back({std::string(red ? "red" : "white") + " " + std::to_string(int(level)) + " dBFS",
                              Noise(red, level, noiseSamples, random)});
    for (const NoiseInput& noise : noises)
        for (bool longFft : {true, false}) {
            char line[200];
            int pos = std::snprintf(line, sizeof line, "| %-15s | %-5s |", noise.name.c_str(),
                                    longFft ? "long" : "short");
            for (int sensitivity = 0; sensitivity <= 6; ++sensitivity) {
                Analyzer analyzer(longFft, sensitivity);
                const auto results = analyzer.Feed(noise.samples.data(), noiseSamples);
                int named = 0;
                for (const auto& r : results)
                    named += r.note > 0;
                pos += std::snprintf(line + pos, sizeof line - pos, " %5.1f%% |",
                                     100.0 * named / std::max<size_t>(1, results.size()));
            }
            print(line);
        }

    std::vector<std::string> failures;
    if (latency) {
        std::vector<std::vector<LatencyRow>> tables;
        for (int d = 0; d < draws; ++d) {
            const uint32_t seed = FirstLatencySeed + uint32_t(d);
            tables.push_back(PrintLatency(print, soundFonts, quick, seed));
            for (const LatencyRow& row : tables.back())
                for (const std::string& f : LatencyFailures(row, seed))
                    failures.push_back(f);
        }
        print("");
        print("Latency, the worst of " + std::to_string(draws)
              + " draws (named: the fewest held notes and the most passing notes; the largest median, p90, "
                "changes and needle):");
        print("| case          | FFT   | notes | named  | median | p90    | changes | needle |");
        print("|---------------|-------|-------|--------|--------|--------|---------|--------|");
        for (const LatencyRow& row : WorstOfDraws(tables))
            print(LatencyLine(row));
        print("Checks over every draw: every held note named, p90 at most 300 ms, passing notes named in at most 2 % "
              "of the pairs.");
    }

    print("");
    for (bool longFft : {false, true}) {
        const CallTimes& times = ToneCalls[longFft ? 1 : 0];
        char line[200];
        std::snprintf(
            line, sizeof line, "getmiditone, %s FFT: %ld calls, mean %.2f ms, longest %.2f ms (the guard: 100 ms)",
            longFft ? "long" : "short", times.calls, times.calls ? times.totalMs / times.calls : 0.0, times.longestMs);
        print(line);
    }

    for (const std::string& f : failures) {
        std::cerr << "FAILED: " << f << "\n";
        table << "FAILED: " << f << "\n";
    }
    if (!outPath.empty())
        std::ofstream(outPath) << table.str();
    std::cout << (failures.empty() ? "within the targets" : "OUTSIDE THE TARGETS") << std::endl;
    return failures.empty() ? 0 : 1;
}
