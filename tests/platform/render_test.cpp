/*
 * Renders sequenced MIDI offline through the render object's synthesizer and checks the resulting
 * sound. The tests cover pitch (a spectrum peak), note onset (silence before a given sample) and
 * the silence and discarded cues after a stop. A radix-2 FFT over a Hann-windowed signal gives the
 * magnitude spectrum, parabolic interpolation refines the peak, and an RMS helper measures the
 * loudness of a sample range. Every test is skipped when no General MIDI SoundFont is found.
 */
#include "platform/offline_render.h"

#include "midi_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace kv {
namespace {

// Magnitude spectrum of a power-of-two long signal (Hann window).
std::vector<double> Spectrum(const std::vector<float>& signal, size_t n)
{
    // Samples beyond the signal stay zero, padding it to n, and a longer signal is cut to n; n
    // must be a power of two for the butterfly stages below.
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n && i < signal.size(); ++i)
        a[i] = signal[i] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n - 1)));
    // Bit-reversal permutation: j carries the reversed index of i, propagating a carry from the
    // top bit down, e.g. for n = 8, i = 1 maps to j = 4 and i = 3 to j = 6; swapping only when i <
    // j moves each pair once.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Iterative Cooley-Tukey stages: each pass merges pairs of half-length blocks with twiddle
    // factors wk = w^k, where w = e^(-2πi/len).
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (size_t k = 0; k < len / 2; ++k, wk *= w) {
                const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    // Only the lower half is kept, since for a real signal the upper bins mirror it.
    std::vector<double> mag(n / 2);
    for (size_t i = 0; i < n / 2; ++i)
        mag[i] = std::abs(a[i]);
    return mag;
}

double PeakFrequency(const std::vector<float>& mono, int sampleRate)
{
    // At 44100 Hz, 65536 points give bins about 0.67 Hz wide; the search covers 50 to 5000 Hz,
    // bins 74 to 7430.
    const size_t n = 1 << 16;
    const auto mag = Spectrum(mono, n);
    const size_t lo = size_t(50.0 * n / sampleRate), hi = size_t(5000.0 * n / sampleRate);
    size_t best = lo;
    for (size_t i = lo; i < hi; ++i)
        if (mag[i] > mag[best])
            best = i;
    // Parabolic interpolation between the neighbouring bins.
    const double l = mag[best - 1], c = mag[best], r = mag[best + 1];
    // Fits a parabola through the peak bin and its two neighbours; when c is the local maximum,
    // shift lies within half a bin.
    const double shift = 0.5 * (l - r) / (l - 2 * c + r);
    return (double(best) + shift) * sampleRate / double(n);
}

double Rms(const float* x, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += double(x[i]) * x[i];
    // An empty range gives 0 instead of dividing by zero.
    return n ? std::sqrt(sum / double(n)) : 0;
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (FindSoundFont().empty())
            GTEST_SKIP() << "no General MIDI SoundFont installed";
    }
};

TEST_F(RenderTest, MiddleCOnThePianoPeaksAt261_6Hz)
{
    TOfflineRender render(44100);
    ASSERT_TRUE(render.Synth().Loaded()) << render.Synth().Error();
    TSequencer& seq = render.Sequencer();
    seq.SeqSetTempo(60);
    seq.SeqAddEvent(1, ShortMessage(0xC0, 0), 0, SeqKindMidi);
    seq.SeqAddEvent(1, ShortMessage(0x90, 60, 100), 0, SeqKindMidi);
    seq.SeqAddEvent(1, 2016, 0, SeqKindWait); // 3 s at tempo 60
    seq.SeqAddEvent(1, ShortMessage(0x80, 60, 0), 0, SeqKindMidi);
    seq.SeqStart();
    const auto mono = StereoToMono(render.RenderSeconds(3.0));
    ASSERT_GT(Rms(mono.data(), mono.size()), 0.001);
    // The tone as it sounds on after the hammer's attack (the attack itself is broadband).
    const double f = PeakFrequency(std::vector<float>(mono.begin() + 44100, mono.end()), 44100);
    // Note 60 is middle C at 261.63 Hz; the 1% tolerance is about 2.6 Hz, roughly four bins.
    EXPECT_NEAR(f, 261.63, 261.63 * 0.01);
}

TEST_F(RenderTest, NoteStartsAtItsSampleAfterAWait)
{
    TOfflineRender render(44100);
    TSequencer& seq = render.Sequencer();
    seq.SeqSetTempo(90); // 500 ticks = 500 ms
    seq.SeqAddEvent(1, 500, 0, SeqKindWait);
    seq.SeqAddEvent(1, ShortMessage(0x90, 72, 120), 0, SeqKindMidi);
    seq.SeqStart();
    const auto mono = StereoToMono(render.RenderSeconds(1.0));
    // 22000 samples stop just short of sample 22050, where the note is due at 0.5 s; the next 4410
    // samples cover 0.1 s.
    EXPECT_LT(Rms(mono.data(), 22000), 1e-6);        // silent before 0.5 s
    EXPECT_GT(Rms(mono.data() + 22050, 4410), 1e-3); // sounding right after
}

// A stop in mid-play with all notes off (as MIDI output stops) silences everything and no cue of
// the stopped playback arrives.
TEST_F(RenderTest, StopInMidPlaySilencesAndDiscardsCues)
{
    test::EnsureApp();
    test::TRecordingWindow window;
    TOfflineRender render(44100);
    TSequencer& seq = render.Sequencer();
    seq.SeqSetTempo(90);
    // At tempo 90 one tick is one ms: track 1 holds the chord for 4 s, while track 2 posts cue 11
    // at 1 s and cue 12 at 2 s.
    for (int note : {60, 64, 67, 72})
        seq.SeqAddEvent(1, ShortMessage(0x90, uint8_t(note), 110), 0, SeqKindMidi);
    seq.SeqAddEvent(1, 4000, 0, SeqKindWait);
    seq.SeqAddEvent(2, 1000, 0, SeqKindWait);
    seq.SeqAddEvent(2, WindowHandle(&window), 11, SeqKindCue);
    seq.SeqAddEvent(2, 1000, 0, SeqKindWait);
    seq.SeqAddEvent(2, WindowHandle(&window), 12, SeqKindCue);
    seq.SeqStart();
    auto before = StereoToMono(render.RenderSeconds(1.5));
    // Measures the stretch from 1.0 s to 1.5 s, so the chord must still be sounding then.
    EXPECT_GT(Rms(before.data() + 44100, 22050), 1e-3);
    test::Pump();
    // By 1.5 s only cue 11 has been posted.
    ASSERT_EQ(window.Messages.size(), 1u);
    seq.SeqStop();
    for (uint8_t c = 0; c < 16; ++c)
        render.SynthOutput().ShortMsg(ShortMessage(0xB0 | c, 123, 0));
    auto after = StereoToMono(render.RenderSeconds(4.0));
    test::Pump();
    // Cue 12, due at 2 s, must never arrive after the stop.
    EXPECT_EQ(window.Messages.size(), 1u);
    // The release dies away within two seconds and stays silent.
    EXPECT_LT(Rms(after.data() + 2 * 44100, 2 * 44100), 1e-4);
}

} // namespace
} // namespace kv
