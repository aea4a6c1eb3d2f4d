/*
 * Reads and stores the values that belong to the computer: the first-run flag, the MIDI device
 * names and the sound-card delay, all through ProgRegistry(). Reads try the machine-wide root
 * first and the user's root second. Loading clears both names, reads the machine-wide key and uses
 * the user's key only when no output name came from it. Saving writes the machine-wide key when it
 * can be written; otherwise it skips the write when the machine-wide values already match, and
 * writes the user's key if they do not. Failures are shown as messages and returned as false.
 */
#include "core/registry_values.h"

#include <cctype>

#include "core/settings.h"
#include "platform/dialogs.h"
#include "platform/registry_store.h"

namespace kv {

// Filled by LoadMidiRegistry and written back by WriteMidiKey.
std::string MidiOutDeviceName;

namespace {

constexpr const char* kFirstTime = "Firsttime";
constexpr const char* kOutputDevice = "OutputDevice";
constexpr const char* kInputDevice = "InputDevice";
constexpr const char* kSyncroDelay = "Syncrodelay";

void ReportReadError(const std::string& error) { ShowMessage("Error reading from registry\r\n" + error); }

void ReportWriteError(const std::string& error) { ShowMessage("Error writing to registry\r\n" + error); }

// Reads one MIDI key into the three variables; false when it could not be opened.
bool ReadMidiKey(RegistryRoot root, std::string& outputName, std::string& inputName, uint16_t& delay)
{
    std::string error;
    auto key = ProgRegistry().OpenKeyReadOnly(root, kMidiKey, &error);
    if (!key) {
        // An empty error means the key is simply absent, so this returns false without a message.
        if (!error.empty())
            ReportReadError(error);
        return false;
    }
    // A missing or empty value leaves the caller's variable as it was, so defaults or earlier
    // values survive.
    if (auto v = key->ReadString(kSyncroDelay); v && !v->empty())
        delay = ParseSyncroDelay(*v);
    if (auto v = key->ReadString(kInputDevice); v && !v->empty())
        inputName = *v;
    if (auto v = key->ReadString(kOutputDevice); v && !v->empty())
        outputName = *v;
    key->Close();
    return true;
}

bool WriteMidiKey(RegistryKey& key, uint16_t delay)
{
    // An empty name means "none chosen here", never "none": it would hide a device that an
    // installation stored, so it is not written over a stored name.
    if (!MidiInDeviceName.empty())
        key.WriteString(kInputDevice, MidiInDeviceName);
    if (!MidiOutDeviceName.empty())
        key.WriteString(kOutputDevice, MidiOutDeviceName);
    // The delay is always written, including 0.
    key.WriteString(kSyncroDelay, std::to_string(delay));
    std::string error;
    if (!key.Close(&error)) {
        ReportWriteError(error);
        return false;
    }
    return true;
}

} // namespace

uint16_t ParseSyncroDelay(const std::string& text)
{
    size_t i = 0;
    bool negative = false;
    // Only a leading sign is accepted; "+12" gives 12.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Empty text or a lone sign gives 0.
    if (i >= text.size())
        return 0;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return 0;
        value = value * 10 + (text[i] - '0');
        // Checked on each digit, so the value never grows far: "65536" gives 0, while "007" gives
        // 7.
        if (value > 65535)
            return 0;
    }
    // "-0" gives 0 and "-5" also gives 0.
    return negative && value != 0 ? 0 : static_cast<uint16_t>(value);
}

bool ReadFirstRunFlag()
{
    // With no readable flag in either root, the start counts as the first one.
    bool result = true;
    RegistryStore& reg = ProgRegistry();
    std::string error;
    if (auto key = reg.OpenKeyReadOnly(RegistryRoot::LocalMachine, kProgramKey, &error)) {
        if (auto value = key->ReadString(kFirstTime)) {
            // Only the exact text "TRUE" counts; "true" reads as false.
            result = *value == "TRUE";
            key->Close();
            if (result) {
                // Without the right to write the machine-wide root the flag stays "TRUE".
                if (auto w = reg.OpenKeyForWrite(RegistryRoot::LocalMachine, kProgramKey)) {
                    w->WriteString(kFirstTime, "FALSE");
                    std::string writeError;
                    if (!w->Close(&writeError))
                        ReportReadError(writeError);
                }
            }
            // A flag found in the machine-wide key decides the result, and the user's key is never
            // looked at.
            return result;
        }
    } else if (!error.empty()) {
        ReportReadError(error);
    }
    error.clear();
    // Opened for writing so that one handle can both read the flag and clear it.
    auto key = reg.OpenKeyForWrite(RegistryRoot::CurrentUser, kProgramKey, &error);
    if (!key) {
        if (!error.empty())
            ReportReadError(error);
        return result;
    }
    // A missing value keeps the result true, and FALSE is written, so the next start returns
    // false.
    if (auto value = key->ReadString(kFirstTime))
        result = *value == "TRUE";
    if (result) {
        key->WriteString(kFirstTime, "FALSE");
        std::string writeError;
        if (!key->Close(&writeError))
            ReportReadError(writeError);
    }
    return result;
}

bool ReadMidiRegistryLM(std::string& outputName, std::string& inputName, uint16_t& delay)
{
    return ReadMidiKey(RegistryRoot::LocalMachine, outputName, inputName, delay);
}

void ReadMidiRegistryCU(uint16_t& delay)
{
    // Writes straight into the global names.
    ReadMidiKey(RegistryRoot::CurrentUser, MidiOutDeviceName, MidiInDeviceName, delay);
}

void LoadMidiRegistry(uint16_t& soundCardDelay)
{
    // Cleared so that the check below reflects only what the machine-wide key gave.
    MidiOutDeviceName.clear();
    MidiInDeviceName.clear();
    ReadMidiRegistryLM(MidiOutDeviceName, MidiInDeviceName, soundCardDelay);
    if (MidiOutDeviceName.empty())
        ReadMidiRegistryCU(soundCardDelay);
}

bool SaveMidiRegistry(uint16_t soundCardDelay)
{
    RegistryStore& reg = ProgRegistry();
    // When the machine-wide key can be written, the user's key is left untouched.
    if (auto key = reg.OpenKeyForWrite(RegistryRoot::LocalMachine, kMidiKey))
        return WriteMidiKey(*key, soundCardDelay);

    // A value missing in the machine-wide key counts as different.
    {
        std::string error;
        if (auto key = reg.OpenKeyReadOnly(RegistryRoot::LocalMachine, kMidiKey, &error)) {
            const auto out = key->ReadString(kOutputDevice);
            const auto in = key->ReadString(kInputDevice);
            const auto delay = key->ReadString(kSyncroDelay);
            // The delay text must be non-empty because ParseSyncroDelay("") gives 0. Without that
            // check, an empty stored delay would match a delay of 0 and the user's key would be
            // skipped.
            if (out && in && delay && *out == MidiOutDeviceName && *in == MidiInDeviceName
                && ParseSyncroDelay(*delay) == soundCardDelay && !delay->empty())
                return true;
        }
    }
    std::string error;
    auto key = reg.OpenKeyForWrite(RegistryRoot::CurrentUser, kMidiKey, &error);
    if (!key) {
        // With no error text, the message names the user's file instead.
        ReportWriteError(error.empty() ? "Cannot write " + reg.FileOf(RegistryRoot::CurrentUser) : error);
        return false;
    }
    return WriteMidiKey(*key, soundCardDelay);
}

void LoadMidiRegistry()
{
    // Seeded with the current setting, so it is kept when neither key holds a delay.
    uint16_t delay = Settings.SoundCardDelay;
    LoadMidiRegistry(delay);
    Settings.SoundCardDelay = delay;
}

bool SaveMidiRegistry() { return SaveMidiRegistry(Settings.SoundCardDelay); }

} // namespace kv
