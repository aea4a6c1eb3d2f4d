#include "platform/wave_player.h"
#include "platform/synth.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

namespace kv {
namespace {

const std::string Media = std::string(KV_SOURCE_RESOURCES) + "/Media/";

std::shared_ptr<const TWaveData> Wave(std::vector<float> stereo, int rate = 44100)
{
    auto w = std::make_shared<TWaveData>();
    w->Samples = std::move(stereo);
    w->SampleRate = rate;
    return w;
}

std::vector<float> Mix(TAudioOutput& out, int frames)
{
    std::vector<float> buf(size_t(frames) * 2);
    out.Mix(buf.data(), frames);
    return buf;
}

TEST(WaveFiles, DefaultSoundsLoadAndAreConvertedToTheOutputRate)
{
    for (const char* name : {"Correct.wav", "Wrong.wav", "TapClap.wav", "TapPiano.wav", "intro.wav"}) {
        std::string error;
        auto wave = LoadWaveFile(Media + name, 44100, error);
        ASSERT_TRUE(wave) << name << ": " << error;
        EXPECT_EQ(wave->SampleRate, 44100);
        EXPECT_GT(wave->Frames(), 44100 / 20) << name; // at least 50 ms
        EXPECT_LT(wave->Frames(), 44100 * 3) << name;  // and short
        float peak = 0;
        for (float v : wave->Samples)
            peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 0.3f) << name;
        EXPECT_LE(peak, 1.0f) << name;
        // Mono files sound the same on both sides.
        EXPECT_EQ(wave->Samples[2000], wave->Samples[2001]) << name;
    }
}

TEST(WaveFiles, MissingOrDamagedFilesAreRefusedWithAReason)
{
    std::string error;
    EXPECT_FALSE(LoadWaveFile(Media + "NoSuchSound.wav", 44100, error));
    EXPECT_NE(error.find("NoSuchSound.wav"), std::string::npos);
    error.clear();
    EXPECT_TRUE(LoadWaveFile(Media + "CORRECT.WAV", 22050, error)) << error; // any case of the name
    const std::string damaged = testing::TempDir() + "wave_damaged.wav";
    {
        std::ofstream f(damaged, std::ios::binary);
        f << "RIFF\x10\x00\x00\x00WAVEfmt garbage that is no sound at all";
    }
    error.clear();
    EXPECT_FALSE(LoadWaveFile(damaged, 44100, error));
    EXPECT_FALSE(error.empty());
    std::remove(damaged.c_str());
}

// Every kind of sound file reads to the samples libsndfile gives for it: the plain wave files the
// program reads itself (each sample size, float, the extensible header, a chunk after the samples,
// samples cut short within a frame) and the kinds it leaves to libsndfile.
TEST(WaveFiles, EveryKindReadsToTheSamplesLibsndfileGives)
{
    struct Case {
        const char* name;
        int format;
        int channels;
        bool trailing; // a LIST chunk after the samples
        int cut;       // bytes cut off the end
        bool plain;    // read by the program itself
    };
    const Case cases[] = {
        {"8-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, false, 0, true},
        {"16-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, true, 0, true},
        {"16-bit stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, true, 0, true},
        {"24-bit stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, false, 0, true},
        {"32-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, true, 0, true},
        {"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, true, 0, true},
        {"double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, false, 0, true},
        {"extensible 16-bit, 3 channels", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 3, false, 0, true},
        {"extensible float", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 2, true, 0, true},
        {"16-bit stereo cut within a frame", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, false, 1001, true},
        {"mu-law", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, false, 0, false},
        {"IMA ADPCM", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, false, 0, false},
        {"AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, false, 0, false},
    };
    const int rate = 22050, frames = 5000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = testing::TempDir() + "wave_kind.wav";
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = c.channels;
        info.format = c.format;
        SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_TRUE(out) << sf_strerror(nullptr);
        std::vector<float> written(size_t(frames) * size_t(c.channels));
        for (size_t i = 0; i < written.size(); ++i) // full scale both ways, and small values
            written[i] = float(std::sin(double(i) * 0.01) * (i % 7 == 0 ? 1.0 : 0.3));
        sf_writef_float(out, written.data(), frames);
        sf_close(out);
        if (c.cut || c.trailing) {
            std::ifstream in(path, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            in.close();
            bytes.resize(bytes.size() - size_t(c.cut));
            if (c.trailing) { // a chunk of text after the samples, counted in the RIFF size
                bytes += std::string("LIST\x0e\0\0\0INFOINAM\x02\0\0\0a\0", 22);
                const uint32_t riff = uint32_t(bytes.size() - 8);
                for (int i = 0; i < 4; ++i)
                    bytes[size_t(4 + i)] = char(riff >> (8 * i));
            }
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        }

        SF_INFO back{};
        SNDFILE* ref = sf_open(path.c_str(), SFM_READ, &back);
        ASSERT_TRUE(ref);
        std::vector<float> expected(size_t(back.frames) * size_t(c.channels));
        const sf_count_t got = sf_readf_float(ref, expected.data(), back.frames);
        sf_close(ref);
        expected.resize(size_t(got) * size_t(c.channels));

        std::vector<float> own;
        int channels = 0, ownRate = 0;
        const TPlainWave kind = ReadPlainWave(path, channels, ownRate, own);
        EXPECT_EQ(kind, c.plain ? TPlainWave::Read : TPlainWave::NotPlain);
        if (c.plain) {
            EXPECT_EQ(channels, c.channels);
            EXPECT_EQ(ownRate, rate);
            EXPECT_EQ(own, expected);
        }

        std::string error;
        auto wave = LoadWaveFile(path, rate, error);
        ASSERT_TRUE(wave) << error;
        ASSERT_EQ(wave->Frames(), got);
        for (int64_t f = 0; f < got; ++f) {
            const float* e = &expected[size_t(f) * size_t(c.channels)];
            float l = e[0], r = c.channels == 2 ? e[1] : e[0];
            if (c.channels == 3)
                l = r = (e[0] + e[1] + e[2]) / 3.0f;
            ASSERT_EQ(wave->Samples[size_t(f) * 2], l) << "frame " << f;
            ASSERT_EQ(wave->Samples[size_t(f) * 2 + 1], r) << "frame " << f;
        }
        std::remove(path.c_str());
    }
}

TEST(WavePlayer, ANewSoundCutsThePreviousAndStopSilences)
{
    TAudioOutput out(TAudioOutput::Manual);
    TWavePlayer player(out);
    ASSERT_TRUE(player.PlayWave(Wave(std::vector<float>(2000, 0.25f))));
    auto a = Mix(out, 100);
    EXPECT_FLOAT_EQ(a[0], 0.25f);
    EXPECT_FLOAT_EQ(a[199], 0.25f);
    EXPECT_TRUE(player.Busy());
    ASSERT_TRUE(player.PlayWave(Wave(std::vector<float>(300, -0.5f))));
    auto b = Mix(out, 200);
    EXPECT_FLOAT_EQ(b[0], -0.5f); // the new sound from its start
    EXPECT_FLOAT_EQ(b[299], -0.5f);
    EXPECT_FLOAT_EQ(b[300], 0.0f); // and only it: 150 frames, then silence
    EXPECT_FALSE(player.Busy());
    ASSERT_TRUE(player.PlayWave(Wave(std::vector<float>(2000, 0.25f))));
    Mix(out, 10);
    player.StopSound();
    auto c = Mix(out, 10);
    for (float v : c)
        EXPECT_EQ(v, 0.0f);
    // Sounds replaced before the audio side ever took them are let go at once.
    for (int i = 0; i < 100; ++i)
        player.PlayWave(Wave(std::vector<float>(20000, 0.1f)));
    auto d = Mix(out, 10);
    EXPECT_FLOAT_EQ(d[0], 0.1f);
    EXPECT_FALSE(player.PlayWave(Wave({0.1f, 0.1f}, 22050))); // not converted for this output
}

TEST(WavePlayer, PlaysAFileAndKeepsTheOldSoundWhenTheNewFileIsBad)
{
    TAudioOutput out(TAudioOutput::Manual);
    TWavePlayer player(out);
    ASSERT_TRUE(player.PlaySound(Media + "TapPiano.wav"));
    auto a = Mix(out, 4410);
    float peak = 0;
    for (float v : a)
        peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.1f);
    EXPECT_FALSE(player.PlaySound(Media + "Missing.wav"));
    EXPECT_FALSE(player.Error().empty());
    EXPECT_TRUE(player.Busy());
}

// Without a sound device the program's output is a null sink that goes on rendering, so sounds end.
TEST(WavePlayer, NullSinkKeepsRendering)
{
    TAudioOutput out(TAudioOutput::NullSink);
    EXPECT_TRUE(out.IsNullSink());
    TWavePlayer player(out);
    ASSERT_TRUE(player.PlayWave(Wave(std::vector<float>(200, 0.1f))));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (out.Cycles() < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(out.Cycles(), 5u);
    EXPECT_FALSE(player.Busy());
}

// Waits until pred holds (at most 10 s).
template <class Pred> bool WaitFor(Pred pred)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return pred();
}

// At rest the null sink's thread sleeps: it mixes nothing before a sound is given, wakes for a sound,
// and goes back to rest a second after the last one ended; a note to the synthesizer, which nothing
// is built to play, is taken and leaves it resting (a question played without a sound device wakes
// no thread for its notes).
TEST(WavePlayer, TheNullSinkRestsWhileNothingSounds)
{
    TAudioOutput out(TAudioOutput::NullSink);
    TWavePlayer player(out);
    TSynthDevice synth(out);
    ASSERT_TRUE(WaitFor([&] { return out.Resting(); }));
    EXPECT_EQ(out.Cycles(), 0u);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(player.PlayWave(Wave(std::vector<float>(2 * 4410, 0.1f))));
        ASSERT_TRUE(WaitFor([&] { return out.Cycles() > 0 && !player.Busy(); })) << round;
        ASSERT_TRUE(WaitFor([&] { return out.Resting(); })) << round;
        const uint64_t rested = out.Cycles();
        // 87 blocks a second while it ran; now none.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(out.Cycles(), rested) << round;
    }
    const uint64_t before = out.Cycles();
    for (int i = 0; i < 3000; ++i)
        synth.ShortMsg(ShortMessage(0x90, 60, 100));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(out.Resting());
    EXPECT_EQ(out.Cycles(), before);
    EXPECT_FALSE(synth.Sounding());
    EXPECT_FALSE(synth.Ready()); // no synthesizer was made for the null sink
    for (int i = 0; i < 3000; ++i)
        synth.ShortMsg(ShortMessage(0x80, 60, 0));
    EXPECT_EQ(synth.Dropped(), 0u);
    EXPECT_FALSE(synth.Synth().Error().empty());
}

// A source taken away from a resting output goes at once (nothing holds it).
TEST(WavePlayer, ARestingOutputLetsASourceGoAtOnce)
{
    TAudioOutput out(TAudioOutput::NullSink);
    auto player = std::make_unique<TWavePlayer>(out);
    ASSERT_TRUE(player->PlayWave(Wave(std::vector<float>(200, 0.1f))));
    ASSERT_TRUE(WaitFor([&] { return out.Cycles() > 0 && out.Resting(); }));
    player.reset();
    EXPECT_EQ(out.RemovalWaits(), 0u);
}

} // namespace
} // namespace kv
