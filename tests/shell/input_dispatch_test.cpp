/*
 * Checks the main window's input helpers against fixed messages built by ShortMessage. It covers
 * MIDI-in normalising with transposition, packing a message into an event code, matching event
 * codes against a table of remote commands, and microphone notes and metronome tags.
 */
#include "shell/main_window/input_dispatch.h"

#include "core/midi_in.h"
#include "platform/midi_devices.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Builds a remote command code with its enabled flag set; bit 0x20 of the code carries that flag,
// as the disabling step below shows.
uint32_t Remote(int channel, int type, int value)
{
    uint32_t code = 0;
    EncodeRemoteCommand(code, channel, type, true, value);
    return code;
}

TEST(InputDispatch, MidiMessagesAreNormalisedAndTransposedWithinRange)
{
    struct Case {
        uint32_t in;
        int16_t midiIn;
        int8_t transposition;
        uint32_t want;
    } cases[] = {
        {ShortMessage(0x90, 60, 100), 12, 2, ShortMessage(0x90, 70, 100)},
        {ShortMessage(0x90, 125, 100), 12, 2, ShortMessage(0x90, 127, 100)},
        {ShortMessage(0x93, 60, 0), 0, 0, ShortMessage(0x83, 60, 0)}, // velocity 0 releases
        {ShortMessage(0x80, 3, 64), -12, 0, ShortMessage(0x80, 0, 64)},
        {ShortMessage(0xB0, 7, 100), 12, 0, ShortMessage(0xB0, 7, 100)}, // controllers are not moved
    };
    // The note moves by midiIn minus transposition and is clamped to 0..127: 60+12-2 gives 70,
    // 125+12-2 clamps to 127, and 3-12 clamps to 0.
    for (const Case& c : cases)
        EXPECT_EQ(NormaliseMidiInMessage(c.in, c.midiIn, c.transposition), c.want) << std::hex << c.in;
}

TEST(InputDispatch, EventCodesCarryTypeChannelAndData)
{
    // Codes read from the low byte up as channel, event type, first data byte and second data
    // byte: 0x92 36 90 gives channel 2, type 2, 0x24 and 0x5A.
    EXPECT_EQ(EncodeMidiEvent(ShortMessage(0x92, 36, 90)), 0x5A240202u);
    EXPECT_EQ(EncodeMidiEvent(ShortMessage(0x82, 36, 0)), 0x00240102u);
    EXPECT_EQ(EncodeMidiEvent(ShortMessage(0xB1, 64, 127)), 0x7F401301u);
    EXPECT_EQ(EncodeMidiEvent(ShortMessage(0xC0, 5)), 0x00052300u);
    EXPECT_EQ(EncodeMidiEvent(ShortMessage(0xE0, 0, 64)), 0x40000000u); // pitch bend: no type
}

TEST(InputDispatch, RemoteCodesFireOncePerPressOnTheirChannel)
{
    uint32_t codes[10] = {};
    codes[0] = Remote(16, 0, 36); // New question: note 36, any channel
    codes[4] = Remote(3, 1, 64);  // Stop: controller 64 on channel 3
    // Note 36 on channel 5 matches entry 0 because that entry takes any channel; the match gives
    // the entry's index, and no match gives -1.
    EXPECT_EQ(MatchRemoteCommand(EncodeMidiEvent(ShortMessage(0x95, 36, 80)), codes), 0);
    EXPECT_EQ(MatchRemoteCommand(EncodeMidiEvent(ShortMessage(0x85, 36, 0)), codes), -1); // release
    EXPECT_EQ(MatchRemoteCommand(EncodeMidiEvent(ShortMessage(0xB3, 64, 127)), codes), 4);
    EXPECT_EQ(MatchRemoteCommand(EncodeMidiEvent(ShortMessage(0xB4, 64, 127)), codes), -1); // channel 4
    EXPECT_EQ(MatchRemoteCommand(EncodeMidiEvent(ShortMessage(0x90, 37, 80)), codes), -1);
    codes[0] &= ~0x20u; // disabled
    EXPECT_EQ(MatchRemoteCommand(EncodeMidiEvent(ShortMessage(0x95, 36, 80)), codes), -1);
}

TEST(InputDispatch, MicrophoneNotesAndMetronomeBeats)
{
    EXPECT_EQ(TransposeMicrophoneNote(5, 12, 0), 5); // no tone
    // Clamped to 127 at the top but to 1 at the bottom (12-24 gives 1), and the third argument
    // shifts down (60-2 is 58).
    EXPECT_EQ(TransposeMicrophoneNote(118, 12, 0), 127);
    EXPECT_EQ(TransposeMicrophoneNote(12, -24, 0), 1);
    EXPECT_EQ(TransposeMicrophoneNote(60, 0, 2), 58);
    // The tag keeps its low byte, and the beat's two bytes fill the next two bytes in reverse
    // order.
    EXPECT_EQ(MetronomeTagForBeat(0x00FF0301, 0x0402), 0x00020401u); // the phase stays
}

} // namespace
} // namespace kv
