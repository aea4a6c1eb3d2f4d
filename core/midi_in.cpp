/*
 * Holds the MIDI input device list and the open input device, plus the global state that routes
 * incoming notes: the current target and the sorted list of held keys. StartMidiInput opens the
 * stored device if none is open and then starts it; StopMidiInput stops it, drops the target and
 * clears the held keys. Entries are numbered from 1 while the arrays behind them start at 0, and
 * deviceInfo_ stays parallel to Devices, so an entry's number picks the system device to open.
 * Remote-control codes pack channel, enable flag, message type and value into one 32-bit word.
 */
#include "core/midi_in.h"

#include "core/midi_out.h"

#include <algorithm>
#include <exception>

namespace kv {

TMidiIn* MidiIn = nullptr;
std::string MidiInDeviceName;
uint8_t InputTarget = 0;
std::array<uint8_t, MaxHeldNotes> HeldNotes{};
uint8_t HeldCount = 0;

TMidiIn::TMidiIn(QObject* window, IMidiInDevices& devices)
    : Window(window)
    , devices_(devices)
{
    ListMidiDevicesOrSay("in", [this] { ListDevices(); });
}

TMidiIn::~TMidiIn() { Close(); }

void TMidiIn::ListDevices()
{
    deviceInfo_ = devices_.List();
    // Room is left for the placeholder entry.
    Count = TakeMidiDevices(deviceInfo_, Devices, MaxMidiDevices - 1);
}

void TMidiIn::AddPlaceholderDevice()
{
    if (Count >= int(Devices.size()))
        return;
    Devices[size_t(Count)] = NoMidiDeviceEntry();
    ++Count;
}

void TMidiIn::Close()
{
    if (handle_) {
        handle_->Stop();
        handle_.reset();
    }
    Open = false;
    Started = false; // a new device must be started again
}

bool TMidiIn::ChangeDevice(int index)
{
    if (index < 1 || index > int(Devices.size()) || index > Count)
        return false;
    Close();
    const TMidiDeviceEntry& entry = Devices[size_t(index - 1)];
    // Choosing the placeholder closes the current device and still succeeds, with Open left false.
    if (entry.Placeholder)
        return true;
    DeviceId = entry.Id;
    std::string error;
    try {
        handle_ = devices_.Open(deviceInfo_[size_t(index - 1)], Window, error);
    } catch (const std::exception& e) {
        error = e.what();
        handle_.reset();
    }
    // An Open call that throws is handled like one that returns null: the device name and the
    // error text are shown, and the result is false.
    Open = handle_ != nullptr;
    if (!Open)
        ShowMidiMessage(FormatMidiText(5020, "\"" + entry.Name + "\".\n\n" + error));
    return Open;
}

bool TMidiIn::SelectDevice(const std::string& name)
{
    const int index = MidiDeviceNamed(Devices, Count, name);
    return index > 0 && ChangeDevice(index);
}

void TMidiIn::Start()
{
    if (Open && !Started && handle_)
        Started = handle_->Start();
}

void TMidiIn::Stop()
{
    if (Open && Started && handle_) {
        handle_->Stop();
        Started = false;
    }
}

void StartMidiInput(uint8_t target)
{
    if (!MidiIn)
        return;
    if (!MidiIn->Open)
        MidiIn->SelectDevice(MidiInDeviceName);
    InputTarget = target;
    MidiIn->Start();
}

void StopMidiInput()
{
    if (MidiIn)
        MidiIn->Stop();
    InputTarget = 0;
    ClearHeldNotes();
}

void AddHeldNote(uint8_t note)
{
    if (HeldCount >= MaxHeldNotes)
        return;
    // After any equal notes, so a key pressed twice is held twice.
    auto end = HeldNotes.begin() + HeldCount;
    auto at = std::upper_bound(HeldNotes.begin(), end, note);
    // move_backward shifts the tail one slot to the right. end + 1 stays inside the array because
    // HeldCount is below 128 at this point.
    std::move_backward(at, end, end + 1);
    *at = note;
    ++HeldCount;
}

void RemoveHeldNote(uint8_t note)
{
    auto end = HeldNotes.begin() + HeldCount;
    auto at = std::find(HeldNotes.begin(), end, note);
    if (at == end)
        return;
    std::move(at + 1, end, at);
    --HeldCount;
    // The freed slot is zeroed, so unused slots stay 0, as they are after ClearHeldNotes.
    HeldNotes[HeldCount] = 0;
}

void ClearHeldNotes()
{
    HeldNotes.fill(0);
    HeldCount = 0;
}

void EncodeRemoteCommand(uint32_t& code, int channel, int msgType, bool enabled, int value)
{
    channel = std::clamp(channel, 0, 16);
    msgType = std::clamp(msgType, 0, 2);
    value = std::clamp(value, 0, 127);
    // For example, channel 16, enabled, type 1 and value 7 give 0x10 | 0x20 | 0x1000 | 0x70000 =
    // 0x71030.
    code = uint32_t(channel) | (uint32_t(enabled) << 5) | (uint32_t(msgType) << 12) | (uint32_t(value) << 16);
}

void DecodeRemoteCommand(uint32_t code, int& channel, int& msgType, bool& enabled, int& value)
{
    // Each field is clamped to the same range the encoder uses, so a damaged code still decodes to
    // values within range.
    channel = std::min<int>(code & 0x1F, 16);
    enabled = (code >> 5) & 1;
    msgType = std::min<int>((code >> 12) & 0x0F, 2);
    value = std::min<int>((code >> 16) & 0xFF, 127);
}

} // namespace kv
