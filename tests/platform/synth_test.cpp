#include "platform/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace kv {
namespace {

double Rms(const std::vector<float>& x)
{
    double s = 0;
    for (float v : x)
        s += double(v) * v;
    return x.empty() ? 0 : std::sqrt(s / double(x.size()));
}

TEST(SynthSoundFont, OneIsFoundAndLoads)
{
    const std::string font = FindSoundFont();
    ASSERT_FALSE(font.empty()) << "no General MIDI SoundFont installed";
    TSynth synth(44100, font);
    EXPECT_TRUE(synth.Loaded()) << synth.Error();
}

// Instruments are read when a channel first needs one; a note without a program change before it
// still sounds, with the General MIDI default of its channel.
TEST(SynthSoundFont, ANoteWithoutAProgramChangeSoundsOnMelodyAndDrumChannels)
{
    TSynth synth(44100, FindSoundFont());
    ASSERT_TRUE(synth.Loaded()) << synth.Error();
    for (uint8_t status : {uint8_t(0x90), uint8_t(0x99), uint8_t(0xC3)}) {
        if (status == 0xC3)
            synth.ShortMsg(ShortMessage(0xC3, 24, 0)); // nylon guitar, then a note on its channel
        synth.ShortMsg(ShortMessage(status == 0xC3 ? 0x93 : status, status == 0x99 ? 38 : 60, 100));
        std::vector<float> buf(2 * 4096);
        synth.Render(buf.data(), 4096);
        EXPECT_GT(Rms(buf), 1e-3) << std::hex << int(status);
        synth.Panic();
        synth.Render(buf.data(), 4096);
    }
}

// The SoundFont costs nothing until sounds are coming: controller messages read nothing, an exercise
// entered (Prepare) or the first note starts the reading, and the queued messages are then played.
TEST(SynthDevice, TheSoundFontIsReadOnlyWhenSoundsAreComing)
{
    for (bool byNote : {false, true}) {
        TAudioOutput out(TAudioOutput::Manual);
        TSynthDevice device(out);
        std::vector<float> buf(2 * 1024);
        device.ShortMsg(ShortMessage(0xB0, 7, 100)); // channel volume
        out.Mix(buf.data(), 1024);
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // time enough to read a font
        EXPECT_FALSE(device.Ready());
        if (byNote)
            device.ShortMsg(ShortMessage(0x90, 60, 100));
        else
            device.Prepare();
        if (!device.Synth().Loaded())
            GTEST_SKIP() << device.Synth().Error();
        EXPECT_TRUE(device.Ready());
        if (!byNote)
            device.ShortMsg(ShortMessage(0x90, 60, 100));
        double level = 0;
        for (int i = 0; i < 8 && level < 1e-3; ++i) {
            out.Mix(buf.data(), 1024);
            level = std::max(level, Rms(buf));
        }
        EXPECT_GT(level, 1e-3) << (byNote ? "the first note" : "prepared");
    }
}

TEST(SynthSoundFont, AMissingFontRendersSilence)
{
    TSynth synth(44100, "/nonexistent/none.sf2");
    EXPECT_FALSE(synth.Loaded());
    EXPECT_FALSE(synth.Error().empty());
    synth.ShortMsg(ShortMessage(0x90, 60, 100));
    std::vector<float> buf(2 * 1024, 1.0f);
    synth.Render(buf.data(), 1024);
    EXPECT_EQ(Rms(buf), 0.0);
}

TEST(SynthDevice, MessagesFromTwoThreadsReachTheAudioSide)
{
    TAudioOutput out(TAudioOutput::Manual);
    TSynthDevice device(out);
    if (!device.Synth().Loaded())
        GTEST_SKIP() << device.Synth().Error();
    std::thread other([&] {
        for (int i = 0; i < 500; ++i)
            device.ShortMsg(ShortMessage(0xB0, 7, 100));
    });
    for (int i = 0; i < 500; ++i)
        device.ShortMsg(ShortMessage(0xB0, 10, 64));
    other.join();
    device.ShortMsg(ShortMessage(0x90, 60, 110));
    std::vector<float> buf(2 * 4096);
    out.Mix(buf.data(), 4096);
    EXPECT_GT(Rms(buf), 1e-3);
    EXPECT_EQ(device.Dropped(), 0u);
    device.ShortMsg(ShortMessage(0xB0, 120, 0)); // all sound off
    for (int i = 0; i < 30; ++i)                 // the reverb's tail dies away too
        out.Mix(buf.data(), 4096);
    EXPECT_LT(Rms(buf), 1e-4);
}

TEST(SynthDevice, AFullQueueDropsInsteadOfBlocking)
{
    TAudioOutput out(TAudioOutput::Manual);
    TSynthDevice device(out);
    for (int i = 0; i < 5000; ++i)
        device.ShortMsg(ShortMessage(0xB0, 7, 100));
    EXPECT_GT(device.Dropped(), 0u);
}

} // namespace
} // namespace kv
