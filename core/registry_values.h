#pragma once
// The values that belong to the computer rather than to a user: the first-run flag, the MIDI output
// and input device names and the sound-card delay. They are looked for in the machine-wide root
// first and in the user's root second (see platform/registry_store.h).
#include <cstdint>
#include <string>

namespace kv {

inline constexpr const char* kProgramKey = "SOFTWARE\\Tembrix\\Kvintaris Pro\\5.0";
inline constexpr const char* kMidiKey = "SOFTWARE\\Tembrix\\Kvintaris Pro\\5.0\\MIDI";

// Names of the MIDI devices stored for this computer (empty: none stored).
extern std::string MidiOutDeviceName;
extern std::string MidiInDeviceName; // defined with the MIDI input (core/midi_in.cpp)

// True on the first start on this computer; marks the start as done.
bool ReadFirstRunFlag();

// Reads the MIDI key of the machine-wide root into the three variables; false when that key could
// not be opened (nothing is changed then).
bool ReadMidiRegistryLM(std::string& outputName, std::string& inputName, uint16_t& delay);
// Reads the user's MIDI key into MidiOutDeviceName, MidiInDeviceName and delay.
void ReadMidiRegistryCU(uint16_t& delay);

// Fills the device names and the sound-card delay (the settings' SoundCardDelay): machine-wide
// first, the user's key only when that gave no output device.
void LoadMidiRegistry(uint16_t& soundCardDelay);
// Stores the device names and the delay: machine-wide when that key can be written, otherwise in the
// user's key unless the machine-wide values already equal them. A failed write is reported and
// false is returned; the program goes on.
bool SaveMidiRegistry(uint16_t soundCardDelay);

// The same for the current settings' sound-card delay (Settings.SoundCardDelay).
void LoadMidiRegistry();
bool SaveMidiRegistry();

// "Syncrodelay" as text to a delay: 0..65535 in decimal, anything else 0.
uint16_t ParseSyncroDelay(const std::string& text);

} // namespace kv
