/*
 * Pure conversions for incoming input: MIDI messages are normalised, packed into event codes and
 * matched against stored remote codes, while microphone notes and metronome beats get their own
 * arithmetic. No state is shared, and the callers chain NormaliseMidiInMessage, EncodeMidiEvent
 * and MatchRemoteCommand in that order.
 */
#include "shell/main_window/input_dispatch.h"

#include <algorithm>

namespace kv {

uint32_t NormaliseMidiInMessage(uint32_t message, int16_t midiInTranspose, int8_t transposition)
{
    uint32_t status = message & 0xF0;
    const uint32_t channel = message & 0x0F;
    const uint32_t velocity = (message >> 16) & 0xFF;
    if (status == 0x90 && velocity == 0)
        status = 0x80;
    if (status != 0x80 && status != 0x90)
        return message;
    // E.g. note 60 with midiInTranspose 2 and transposition 0 gives 62; note 126 moved by 5 clamps
    // to 127.
    const int note = std::clamp(int((message >> 8) & 0xFF) + midiInTranspose - transposition, 0, 127);
    return status | channel | (uint32_t(note) << 8) | (velocity << 16);
}

uint32_t EncodeMidiEvent(uint32_t message)
{
    // Note-on channel 1, note 60, velocity 127 (0x7F3C91) gives 0x7F3C0001, then 0x7F3C0201 below.
    uint32_t code = (message & 0x0F) | (((message >> 8) & 0xFF) << 16) | (((message >> 16) & 0xFF) << 24);
    switch (message & 0xF0) {
    case 0x90:
        code += 0x200;
        break;
    case 0x80:
        code += 0x100;
        break;
    case 0xB0:
        code += 0x1300;
        break;
    case 0xC0:
        code += 0x2300;
        break;
    default:
        break;
    }
    return code;
}

int MatchRemoteCommand(uint32_t eventCode, const uint32_t (&remoteCodes)[10])
{
    // Bit 0x200 is set by the note-on, controller and program-change offsets but not by note-off's
    // 0x100.
    if (!(eventCode & 0x200))
        return -1; // releases never fire a command
    for (int command = 0; command < 7; ++command) {
        const uint32_t code = remoteCodes[command];
        if (!(code & 0x20))
            continue;
        // Compares bits 12-23 only: the upper type-offset bits and data byte 1, not data byte 2.
        if ((code & 0x00FFF000) != (eventCode & 0x00FFF000))
            continue;
        const uint32_t channel = code & 0x1F;
        if (channel == 16 || channel == (eventCode & 0x0F))
            return command;
    }
    return -1;
}

int TransposeMicrophoneNote(int note, int16_t pitchTransposition, int8_t transposition)
{
    if (note < 10)
        return note;
    return std::clamp(note + pitchTransposition - transposition, 1, 127);
}

uint32_t MetronomeTagForBeat(uint32_t tag, uint32_t wParam)
{
    const uint32_t beat = wParam & 0x0F;
    const uint32_t beats = (wParam >> 8) & 0xFF;
    return (beat << 16) | (beats << 8) | (tag & 0xFF);
}

} // namespace kv
