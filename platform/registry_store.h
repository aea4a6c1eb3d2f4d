#pragma once
// A small registry on INI files: two roots, the machine-wide one (read by everybody, written by whoever
// may) and the user's own. Keys are paths like "SOFTWARE\Tembrix\Kvintaris Pro\5.0\MIDI" and hold
// string values. Each root is one INI file:
//   machine-wide  <first XDG system config folder, /etc/xdg>/Kvintaris/Registry.ini
//   user          <XDG user config folder, ~/.config>/Kvintaris/Registry.ini
// Nothing falls back from one root to the other; callers decide where to look. In the file the first
// part of the key is the section and the rest, with the value name, the INI key (QSettings writes a
// blank as %20), so an installation presets the MIDI output device for everybody with
//   [SOFTWARE]
//   Tembrix\Kvintaris%20Pro\5.0\MIDI\OutputDevice=FluidSynth
#include <memory>
#include <optional>
#include <string>

class QSettings;

namespace kv {

enum class RegistryRoot { LocalMachine, CurrentUser };

// An open key. Reads see the file as it was when the key was opened; writes are kept until Close
// (or destruction) writes them out.
class RegistryKey {
public:
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool writable() const { return writable_; }
    // The value, or nothing when the key has no such value.
    std::optional<std::string> ReadString(const std::string& name) const;
    bool ValueExists(const std::string& name) const { return ReadString(name).has_value(); }
    // Only on a key opened for writing; false otherwise.
    bool WriteString(const std::string& name, const std::string& value);
    // Writes pending values to the file. False, with the reason in error, when they could not be written.
    bool Close(std::string* error = nullptr);

private:
    friend class RegistryStore;
    RegistryKey(std::unique_ptr<QSettings> settings, std::string group, bool writable);
    std::unique_ptr<QSettings> settings_;
    std::string group_;
    bool writable_ = false;
    bool closed_ = false;
    bool dirty_ = false;
};

class RegistryStore {
public:
    // The default files of the two roots.
    RegistryStore();
    // Given files (tests, or a program started with other folders).
    RegistryStore(std::string machineFile, std::string userFile);

    // Refuses every write to a root, as for a user without the right to change it (the files of a
    // root are normally refused by their permissions; this also holds for a program run by root).
    void SetWriteRefused(RegistryRoot root, bool refused);

    static std::string DefaultMachineFile();
    static std::string DefaultUserFile();
    const std::string& FileOf(RegistryRoot root) const;

    // Opens key for reading: nothing when the file or the key does not exist or cannot be read
    // (error then holds the reason when the file exists but is unreadable or malformed).
    std::unique_ptr<RegistryKey> OpenKeyReadOnly(RegistryRoot root, const std::string& key,
                                                 std::string* error = nullptr) const;
    // Opens key for reading and writing, creating it (and its file and folder) when missing: nothing
    // when the root cannot be written.
    std::unique_ptr<RegistryKey> OpenKeyForWrite(RegistryRoot root, const std::string& key,
                                                 std::string* error = nullptr) const;

private:
    std::string machineFile_;
    std::string userFile_;
    bool refused_[2] = {false, false};
};

// The program's one registry object (default files until SetProgRegistryFiles is called).
RegistryStore& ProgRegistry();
// Points the program's registry at other files (tests).
void SetProgRegistryFiles(const std::string& machineFile, const std::string& userFile);

} // namespace kv
