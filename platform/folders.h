#pragma once
// Where the program and the user's folders are: the program folder (installed share/kvint50 beside
// bin/; a copy that is not installed reads the folder KV_PROGRAM_FOLDER names, else resources/ of the
// current folder) and the XDG folders that stand
// in for the special folders of the original platform. Every folder returned ends in "/".
#include <string>

namespace kv {

// The program folder, as it is on disk (never lower-cased).
std::string ProgramFolder();
// Same decision for a given executable path (for tests): exeDir/../share/kvint50/ when that folder
// exists, else the fallback folder.
std::string ProgramFolderFor(const std::string& executablePath, const std::string& fallback);

// The user's data folder (XDG_DATA_HOME, normally ~/.local/share/).
std::string UserDataFolder();
// The user's configuration folder (XDG_CONFIG_HOME, normally ~/.config/).
std::string UserConfigFolder();
// The machine-wide configuration folder (first of XDG_CONFIG_DIRS, normally /etc/xdg/).
std::string SystemConfigFolder();
// The machine-wide application-data folder (/var/lib/).
std::string CommonAppDataFolder();

// The special folders of the original platform by their numbers: 26 the user's application data,
// 35 the common application data, 5 the user's documents. On success path is the folder with a
// trailing "/"; otherwise false (and path := "error" when errorText is set).
bool GetSpecialFolder(int csidl, std::string& path, bool errorText);

// True when the folder (existing or to be made below an existing parent) can be written by this user.
bool FolderIsWritable(const std::string& folder);

} // namespace kv
