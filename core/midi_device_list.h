#pragma once
// The device lists of MIDI output and input: entries numbered 1..20, taken from the system's devices
// in the order it lists them, and the entry that is no device.
#include "platform/midi_devices.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv {

struct TMidiDeviceEntry {
    int32_t Id = 0;
    std::string Name;
    uint8_t Volume = 0;      // the device has a volume control (output only)
    uint8_t LRVolume = 0;    // separate left and right volume (output only)
    uint8_t Placeholder = 0; // the entry is no device
};

constexpr int MaxMidiDevices = 20;
using TMidiDeviceList = std::array<TMidiDeviceEntry, MaxMidiDevices>;

// Puts the first `room` devices of listed into entries 1.. and cuts listed to them; returns how many
// were taken.
int TakeMidiDevices(std::vector<TMidiDeviceInfo>& listed, TMidiDeviceList& entries, int room);

// The entry (1..count) a stored device name chooses: the first of that name, entry 1 for an empty
// name; 0 when no entry has the name.
int MidiDeviceNamed(const TMidiDeviceList& entries, int count, const std::string& name);

// The entry that is no device, named "(none)" (LangText102): choosing it means no MIDI.
TMidiDeviceEntry NoMidiDeviceEntry();

// Runs list (a device list's ListDevices); a failure is shown as "Error listing MIDI-<direction>
// devices" with the error's text.
void ListMidiDevicesOrSay(const char* direction, const std::function<void()>& list);

} // namespace kv
