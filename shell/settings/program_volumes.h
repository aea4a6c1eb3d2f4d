#pragma once
// The two volumes of the settings (SynthVolume, WaveVolume) on the program's own mixer: taken
// over when the settings are applied, stored back at close, and set by the settings dialog and
// the configuration wizard.
#include <cstdint>

namespace kv {

// Settings applied: the mixer opens; the volumes found are kept; a stored volume that is not 0
// becomes the mixer's.
void ApplyStoredVolumes();
// Close: the mixer's volumes go into the settings and the kept ones are put back, each only when
// it is not 0 (a volume that could not be read was kept as 0).
void StoreVolumes();
// Sets the synthesizer volume: the mixer's synthesizer line and, on an outside MIDI port, the MIDI
// volume (controller 7) of all 16 channels. False when the mixer refused it.
bool SetSynthVolume(uint16_t value);
bool SetWaveVolume(uint16_t value);
// The current volumes (false when they cannot be read).
bool ReadSynthVolume(uint16_t& value);
bool ReadWaveVolume(uint16_t& value);

} // namespace kv
