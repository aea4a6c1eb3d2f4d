#include "platform/midi_devices.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kv {
namespace {

TEST(MidiDeviceNames, AlsaClientNumbersAreDropped)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-0"},
        {"USB Keys:USB Keys MIDI 1 24:0", "USB Keys:USB Keys MIDI 1"},
        {"FLUID Synth (1234):Synth input port (1234:0) 128:0", "FLUID Synth (1234):Synth input port (1234:0)"},
        {"Plain name", "Plain name"},
        {"Ends in 12", "Ends in 12"},
        {"Colon 1:2x", "Colon 1:2x"},
        {"14:0", "14:0"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(StripAlsaClientNumbers(in), out) << in;
}

// On any machine, with or without ALSA: the built-in synthesizer comes first and opens.
TEST(MidiDeviceList, BuiltInSynthesizerIsFirstAndOpens)
{
    setenv("KV_AUDIO", "null", 0); // tests never play aloud
    const auto outputs = SystemMidiOutDevices().List();
    ASSERT_FALSE(outputs.empty());
    EXPECT_EQ(outputs[0].Id, BuiltInSynthId);
    EXPECT_EQ(outputs[0].Name, BuiltInSynthName);
    for (size_t i = 1; i < outputs.size(); ++i)
        EXPECT_EQ(StripAlsaClientNumbers(outputs[i].Name), outputs[i].Name);
    std::string error;
    auto synth = SystemMidiOutDevices().Open(outputs[0], error);
    ASSERT_TRUE(synth) << error;
    synth->ShortMsg(ShortMessage(0x90, 60, 100));
    synth->ShortMsg(ShortMessage(0x80, 60, 0));
    // Input devices may be none at all; listing must not fail.
    (void)SystemMidiInDevices().List();
    // A device that is not there is refused with a reason.
    EXPECT_FALSE(SystemMidiOutDevices().Open(TMidiDeviceInfo{57, "No Such Port"}, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace kv
