#pragma once
// The program's own mixer: two volumes, 0..65535 like a sound card mixer's, that scale what the
// program itself plays: the synthesizer volume scales the built-in synthesizer (and goes to an
// outside MIDI port as MIDI volume, controller 7, by the caller), the wave volume scales the wave
// player. The system's mixer is never read or changed; the desktop's mixer program can be opened
// on request instead.
#include <atomic>
#include <cstdint>
#include <string>

namespace kv {

// The two lines of the mixer (the "controls" of the callers).
enum TMixerControl : int32_t { SynthVolumeControl = 0, WaveVolumeControl = 1 };

// Opening always succeeds; the lines exist for the life of the program.
void OpenMixer();
void CloseMixer();
// False for a control that does not exist (Value unchanged).
bool SetMixerVolume(uint16_t value, int32_t control);
bool GetMixerVolume(uint16_t& value, int32_t control);
// The gain of a line as a factor 0..1 (audio thread; no lock).
float MixerGain(int32_t control) noexcept;
// Scales interleaved stereo frames by the line's gain (audio thread; no lock). Unity leaves them.
void ApplyMixerGain(int32_t control, float* samples, int frames) noexcept;

// The desktop's mixer program (pavucontrol, pwvucontrol, the desktop's own), empty when none is
// installed; and starting it (false when none could be started).
std::string DesktopMixerProgram();
bool OpenDesktopMixer();

} // namespace kv
