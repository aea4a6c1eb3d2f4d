#pragma once
// The arithmetic of the input that reaches the main window: MIDI input messages normalised and
// turned into event codes, matched against the remote-control codes, microphone notes transposed,
// and the metronome beats packed for the metronome view.
#include <cstdint>

namespace kv {

constexpr uint32_t MidiActiveSensing = 0xFE;

// A note-on of velocity 0 becomes a note-off on the same channel; the note of a note-on or note-off
// is moved by midiInTranspose - transposition and kept within 0..127. Other messages are unchanged.
uint32_t NormaliseMidiInMessage(uint32_t message, int16_t midiInTranspose, int8_t transposition);

// The event code of a short message: bits 0-3 the channel, 16-23 data byte 1, 24-31 data byte 2,
// plus $200 for a note-on, $100 for a note-off, $1300 for a controller, $2300 for a program change.
uint32_t EncodeMidiEvent(uint32_t message);

// The first of the seven remote codes (0 New question .. 6 Insert tone) that is enabled, has the
// event's type and value and either any channel (16) or the event's channel; -1 when none matches
// or the event is not a press (note-on, controller, program change).
int MatchRemoteCommand(uint32_t eventCode, const uint32_t (&remoteCodes)[10]);

// A microphone note moved by pitchTransposition - transposition and kept within 1..127; notes
// below 10 mean "no tone" and stay as they are.
int TransposeMicrophoneNote(int note, int16_t pitchTransposition, int8_t transposition);

// The metronome view's Tag after a beat notification (WParam bits 0-3 the beat, bits 8-15 the beats
// per bar): beat in bits 16-23, beats per bar in bits 8-15, the pendulum phase in bits 0-7 kept.
uint32_t MetronomeTagForBeat(uint32_t tag, uint32_t wParam);

} // namespace kv
