/*
 * Shared helpers for the MIDI output and input device lists: they copy the system's listed devices
 * into numbered entries, find an entry by its stored name, build the no-device entry, and run a
 * listing so that any failure is shown to the user.
 */
#include "core/midi_device_list.h"

#include "core/midi_out.h"

#include <algorithm>
#include <exception>

namespace kv {

int TakeMidiDevices(std::vector<TMidiDeviceInfo>& listed, TMidiDeviceList& entries, int room)
{
    // The count is the smallest of the listed size, room and MaxMidiDevices, and never below 0.
    // For example, 25 listed with room 19 gives 19. listed is then cut to that count so it stays
    // index-parallel to entries.
    const int count = std::clamp(int(listed.size()), 0, std::min(room, MaxMidiDevices));
    listed.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        entries[size_t(i)] = TMidiDeviceEntry{listed[size_t(i)].Id, listed[size_t(i)].Name, 0, 0, 0};
    return count;
}

int MidiDeviceNamed(const TMidiDeviceList& entries, int count, const std::string& name)
{
    if (name.empty())
        return 1;
    for (int i = 1; i <= std::min(count, MaxMidiDevices); ++i)
        if (entries[size_t(i - 1)].Name == name)
            return i;
    return 0;
}

TMidiDeviceEntry NoMidiDeviceEntry() { return TMidiDeviceEntry{0, MidiText(102), 0, 0, 1}; }

void ListMidiDevicesOrSay(const char* direction, const std::function<void()>& list)
{
    try {
        list();
    } catch (const std::exception& e) {
        ShowMidiMessage(std::string("Error listing MIDI-") + direction + " devices\n" + e.what());
    }
}

} // namespace kv
