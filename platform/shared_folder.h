#pragma once
// The data root and the permissions of what the program creates below it.
//
// A classroom installation shares one data folder between several accounts. When the data root can
// be written by its group, every folder the program makes below it is group-writable and setgid (so
// its files keep the root's group) and every file is group-writable; when it can be written by
// everyone, folders and files are writable by everyone too. Outside a shared root the process umask
// decides as usual. The program's own umask is applied with fchmod/chmod to its own files, never by
// changing the process umask, which other threads share.
#include <string>
#include <sys/types.h>

namespace kv {

struct DataRootModes {
    bool groupWritable = false; // the root is writable by its group
    bool worldWritable = false; // the root is writable by everyone
    gid_t group = static_cast<gid_t>(-1);
    mode_t fileMode = 0644;   // mode of a new data file
    mode_t folderMode = 0755; // mode of a new folder (with S_ISGID when group-writable)
};

// Makes folder (ending in "/" or not) the data root; reads its permissions and the process umask.
// An empty folder, or one that does not exist yet, gives the umask's modes.
void SetDataRoot(const std::string& folder);
// The data root as set (ends in "/"; empty when none).
const std::string& DataRoot();
// The modes for files and folders below the data root.
const DataRootModes& CurrentDataRootModes();
// True when path lies inside the data root.
bool IsBelowDataRoot(const std::string& path);

// After the program created a folder: gives it the shared modes (and the root's group) when it lies
// below a shared data root. Does nothing otherwise.
void ApplySharedFolderMode(const std::string& folder);
// After the program created a file (fd open on it, path its name): the same for a file.
void ApplySharedFileMode(int fd, const std::string& path);

} // namespace kv
