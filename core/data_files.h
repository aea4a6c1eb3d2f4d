#pragma once
// The data folders and the only way data files are opened.
//
// Folder variables end in "/". All data files lie in SharedPath + "Data/"; result files and the user
// backup in SharedPath + "Data/Results/". Stored paths may begin with "$$COMMON$$\" for CommonPath.
//
// OpenDataFileForRead / OpenDataFileForWrite create a missing file, and wait out a file that another
// instance holds (a blocking wait of two seconds that is granted the moment the lock is free, then a
// Retry/Cancel question). Readers share, writers are exclusive, also within this program: close a
// read handle before opening the same file for writing, or the write waits for it.
//
// Writes never go through a link and only into regular files (platform/file_lock.h). A write is
// whole or absent: a short write (a full disk) is undone. A file that is rewritten whole goes
// through a temporary file of its own in the same folder, renamed over the file while its lock is
// held (ReplaceContents / ReplaceFileAtomically), so an appender waiting for the lock finds the new
// file and nothing written is lost. The new contents are written into a file without a name
// (O_TMPFILE, where the file system has it) that is named only when it is whole, so a program killed
// while writing leaves no temporary file; a file that is not there yet is made the same way and
// appears under its name whole or not at all, also where the file system has no unnamed files (its
// temporary file then takes the name when it is whole). A writer keeps its temporary file locked
// while it exists, so a temporary file that nobody locks was left by a writer that was killed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv {

// ---------------------------------------------------------------- folder variables
extern std::string ProgramPath;  // program folder (resources), as on disk
extern std::string LanguagePath; // ProgramPath + "Language/"
extern std::string MediaPath;    // ProgramPath + "Media/"
extern std::string SharedPath;   // data root
extern std::string CommonPath;   // SharedPath + "Common/"
extern std::string PrivatePath;  // the user's own folder for setup and tutor files

// Sets the six folder variables from the program folder. SharedPath is ProgramPath + "Shared/" when
// that can be written, else the user's data folder + "Kvintaris/".
void InitFolderPaths();
// The same for a given program folder and fallback data folder (tests).
void InitFolderPathsAt(const std::string& programFolder, const std::string& userDataFallback);
// Points the data root at folder (CommonPath follows).
void SetSharedPath(const std::string& folder);
// PrivatePath := the user's data folder + "Kvintaris/" (the data folder itself when that cannot be
// made; ProgramPath when there is no data folder). createFolder makes the folder when missing.
void UsePerUserDataFolder(bool createFolder = true);

std::string DataPath();    // SharedPath + "Data/"
std::string ResultsPath(); // SharedPath + "Data/Results/"
// Creates "Data/" and "Data/Results/" below SharedPath when missing. True when both exist.
bool EnsureDataFolders();

// "$$COMMON$$\" + rest -> CommonPath + rest (backslashes become "/", at most 255 bytes of rest);
// anything before the marker is dropped. A rest that climbs out of CommonPath ("..") gives "".
// A path without the marker is returned unchanged.
std::string ExpandCommonPath(const std::string& path);
// The stored form of a setup file's path: the path unchanged.
std::string CompactCommonPath(const std::string& path);

// ---------------------------------------------------------------- data files
// An open data file. Closed when destroyed. Reads and writes work on whole buffers.
class DataFile {
public:
    DataFile() = default;
    ~DataFile();
    DataFile(DataFile&& other) noexcept;
    DataFile& operator=(DataFile&& other) noexcept;
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    explicit operator bool() const { return fd_ >= 0; }
    bool isOpen() const { return fd_ >= 0; }
    bool writable() const { return writable_; }
    const std::string& path() const { return path_; }
    int handle() const { return fd_; } // for mapping the file; stays owned by this object

    // Reads up to size bytes at the current position; returns the count read (less at the end; -1 on error).
    long long Read(void* buffer, size_t size);
    // Writes size bytes at the current position, whole or not at all: when the write falls short
    // (a full disk) the bytes it covered are put back and the file is cut back to its old length.
    // Returns size, or -1 on failure (lastError() tells why).
    long long Write(const void* buffer, size_t size);
    // The errno of the last failed write or replacement (0 when none failed).
    int lastError() const { return lastError_; }
    // The reason of the last failure in words, with the file's name.
    std::string lastErrorText() const;
    bool Seek(long long offset); // from the start
    bool SeekEnd();
    long long Position() const;
    long long Size() const;
    bool Truncate(long long size);
    bool Flush(); // fsync
    // The whole file from the start (position left at the end).
    std::vector<uint8_t> ReadAll();
    // Replaces the file (opened for writing) by size bytes: they go into a new file of this writer's
    // own in the same folder, unnamed while it is written where the file system allows, which is
    // flushed, named as a temporary file (TemporaryNameFor(tempStem, ...); the file's name when
    // tempStem is empty) and renamed over the file while the lock is still held. The file is closed
    // afterwards. On failure the file is unchanged and no temporary file stays.
    bool ReplaceContents(const void* data, size_t size, const std::string& tempStem = {});
    void Close();

private:
    friend DataFile OpenDataFileWithMode(const std::string&, bool, const std::string&);
    int fd_ = -1;
    int dirFd_ = -1;
    bool writable_ = false;
    int lastError_ = 0;
    std::string path_;
    std::string base_;
};

// Opens for reading; others may read too. Creates the file when missing.
DataFile OpenDataFileForRead(const std::string& fileName);
// Opens for reading and writing; nobody else may open it meanwhile. Creates the file when missing.
// errorPrefix heads the error messages.
DataFile OpenDataFileForWrite(const std::string& fileName, const std::string& errorPrefix);

// Replaces the whole file atomically: writes a temporary file in the same folder, flushes it and
// renames it over fileName, while holding the file's write lock (waiting like OpenDataFileForWrite).
// A file that is not there yet is written without a name and then given it, never over a file that
// took the name meanwhile: nothing shows under the name before the contents are whole. On failure
// the old file is untouched (a new one is not made); error (when given) receives the reason.
bool ReplaceFileAtomically(const std::string& fileName, const void* data, size_t size,
                           const std::string& errorPrefix = {}, std::string* error = nullptr);

// For tests: called after each 200 ms of waiting for a file held elsewhere (1..10 in a round).
void SetOpenRetryObserver(std::function<void(int attempt)> observer);

// The temporary name through which older versions rewrote a result file, in the results folder.
inline constexpr const char* OldResultsTemporaryName = "User.tmp";

// Removes the program's own temporary files older than an hour from the data, results, common and
// private folders: "<name>.kvtmp-" + the letters only the program makes (platform/file_lock.h) left
// by a rewrite of a data, setup, tutor or CSV file, and the old "User.tmp" of the results folder
// (that name exactly, there only), each only when no writer holds it. No other name is touched.
// Returns how many were removed.
int RemoveStaleTemporaryFiles();
// True for a name that the program itself gives its temporary files (above).
bool IsOwnTemporaryFileName(const std::string& name);
// Removes what writers of fileName left when they were killed: the files of its folder named as the
// program names a temporary file of fileName (TemporaryNameFor) that are regular files, changed
// before this call and locked by no one (a writer holds the lock of its temporary file until the
// file has gone). No other file is touched. Returns how many were removed.
int RemoveTemporaryFilesOfDeadWriters(const std::string& fileName);
// The same for every file of folder whose temporary files are wanted: stem(name) is asked with the
// name of the file a temporary file was written for.
int RemoveTemporaryFilesOfDeadWritersIn(const std::string& folder,
                                        const std::function<bool(const std::string& name)>& stem);
// For tests: write as on a file system that cannot make a file without a name (no O_TMPFILE, as on
// many FUSE mounts), or as usual again.
void SetUnnamedFilesForTests(bool available);

// When the data root can be written by everyone on the machine, says so once per run (a message
// box) and returns true. ResetDataRootWarning lets tests see it again.
bool WarnWhenDataRootIsOpenToEveryone();
void ResetDataRootWarning();

} // namespace kv
