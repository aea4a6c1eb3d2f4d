#pragma once
// MIDI input: the input device list, opening, starting and stopping input, the window that gets the
// notes (the input target), the keys being held, and the remote-control codes that bind a MIDI key,
// controller or program change to a question command.
#include "core/midi_device_list.h"
#include "platform/midi_devices.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace kv {

class TMidiIn {
public:
    // Messages of the open device go to window as MM_MIM_DATA.
    explicit TMidiIn(QObject* window, IMidiInDevices& devices = SystemMidiInDevices());
    ~TMidiIn();
    TMidiIn(const TMidiIn&) = delete;
    TMidiIn& operator=(const TMidiIn&) = delete;

    void ListDevices();
    void AddPlaceholderDevice();
    bool ChangeDevice(int index);
    bool SelectDevice(const std::string& name);
    void Start();
    void Stop();
    const TMidiDeviceEntry& Device(int index) const { return Devices[size_t(index - 1)]; }

    QObject* Window;
    int32_t DeviceId = 0;
    bool Open = false;
    bool Started = false;
    TMidiDeviceList Devices{};
    int Count = 0;

private:
    void Close();

    IMidiInDevices& devices_;
    std::vector<TMidiDeviceInfo> deviceInfo_;
    std::unique_ptr<IMidiInput> handle_;
};

// The program's MIDI input (made and freed by the main window) and its device name from the registry.
extern TMidiIn* MidiIn;
extern std::string MidiInDeviceName;

// Who gets MIDI notes besides an exercise screen (1..12, by its number).
enum : uint8_t {
    MidiTargetNone = 0,
    MidiTargetSettingsDialog = 15, // learning a remote code or a sound
    MidiTargetChordEditor = 16,
};
// Who gets MIDI notes: nobody, an exercise screen 1..12, or one of the targets above.
extern uint8_t InputTarget;
constexpr int MaxHeldNotes = 128;
extern std::array<uint8_t, MaxHeldNotes> HeldNotes; // ascending
extern uint8_t HeldCount;

void StartMidiInput(uint8_t target);
// Stops input; the held keys are forgotten (their releases will not come to anyone).
void StopMidiInput();
// Keeps HeldNotes ascending (a key pressed twice is held twice); a note beyond 128 held ones is ignored.
void AddHeldNote(uint8_t note);
// Removes the first occurrence; a note not held changes nothing.
void RemoveHeldNote(uint8_t note);
void ClearHeldNotes();

// Remote-control codes: bits 0-4 channel (16 = any), bit 5 enabled, bits 12-15 type (0 note,
// 1 controller, 2 program change), bits 16-23 value.
void EncodeRemoteCommand(uint32_t& code, int channel, int msgType, bool enabled, int value);
void DecodeRemoteCommand(uint32_t code, int& channel, int& msgType, bool& enabled, int& value);

} // namespace kv
