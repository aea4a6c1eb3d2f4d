// The settings' volumes on the program's mixer.
#include "shell/settings/program_volumes.h"

#include "core/midi_out.h"
#include "core/settings.h"
#include "platform/midi_devices.h"
#include "platform/mixer.h"

namespace kv {

namespace {
// Holds the mixer's volume found before a stored one replaced it; 0 means nothing is kept, and
// StoreVolumes then leaves the mixer as it is.
uint16_t keptSynthVolume = 0;
uint16_t keptWaveVolume = 0;

// True only for an open MIDI output with a handle whose device is not the built-in synthesizer.
bool OutsidePort() { return MidiOut && MidiOut->Open && MidiOut->Handle() && MidiOut->DeviceId != BuiltInSynthId; }
} // namespace

bool ReadSynthVolume(uint16_t& value) { return GetMixerVolume(value, SynthVolumeControl); }

bool ReadWaveVolume(uint16_t& value) { return GetMixerVolume(value, WaveVolumeControl); }

bool SetSynthVolume(uint16_t value)
{
    if (!SetMixerVolume(value, SynthVolumeControl))
        return false;
    if (OutsidePort()) {
        // Scales the 16-bit mixer value to MIDI's 7 bits: 65535 >> 9 = 127, 32768 >> 9 = 64.
        const uint32_t volume = uint32_t(value) >> 9; // 0..127
        // Control change (0xB0 | channel) for controller 7, with the volume in the third byte.
        for (uint32_t channel = 0; channel < 16; ++channel)
            MidiOut->Handle()->ShortMsg(0xB0u | channel | (7u << 8) | (volume << 16));
    }
    return true;
}

bool SetWaveVolume(uint16_t value) { return SetMixerVolume(value, WaveVolumeControl); }

void ApplyStoredVolumes()
{
    OpenMixer();
    if (Settings.SynthVolume != 0) {
        if (!ReadSynthVolume(keptSynthVolume))
            keptSynthVolume = 0;
        SetSynthVolume(Settings.SynthVolume);
    }
    if (!ReadWaveVolume(keptWaveVolume))
        keptWaveVolume = 0;
    if (Settings.WaveVolume != 0)
        SetWaveVolume(Settings.WaveVolume);
}

void StoreVolumes()
{
    uint16_t v = 0;
    // A failed read stores 0, which ApplyStoredVolumes then skips.
    Settings.SynthVolume = ReadSynthVolume(v) ? v : 0;
    if (keptSynthVolume != 0)
        SetSynthVolume(keptSynthVolume);
    v = 0;
    Settings.WaveVolume = ReadWaveVolume(v) ? v : 0;
    if (keptWaveVolume != 0)
        SetWaveVolume(keptWaveVolume);
}

} // namespace kv
