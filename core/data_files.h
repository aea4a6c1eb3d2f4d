#pragma once
// The data folders and the only way data files are opened.
//
// Folder variables end in "/". All data files lie in SharedPath + "Data/"; result files and the user
// backup in SharedPath + "Data/Results/". Stored paths may begin with "$$COMMON$$\" for CommonPath.
//
// OpenDataFileForRead / OpenDataFileForWrite create a missing file, and wait out a file that another
// instance holds (10 attempts 200 ms apart, then a Retry/Cancel question). Readers share, writers are
// exclusive, also within this program: close a read handle before opening the same file for writing,
// or the write waits for it. A file that is rewritten whole goes through ReplaceFileAtomically.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv {

// ---------------------------------------------------------------- folder variables
extern std::string ProgramPath;   // program folder (resources), as on disk
extern std::string LanguagePath;  // ProgramPath + "Language/"
extern std::string MediaPath;     // ProgramPath + "Media/"
extern std::string SharedPath;    // data root
extern std::string CommonPath;    // SharedPath + "Common/"
extern std::string PrivatePath;   // the user's own folder for setup and tutor files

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

std::string DataPath();     // SharedPath + "Data/"
std::string ResultsPath();  // SharedPath + "Data/Results/"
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
    int handle() const { return fd_; }  // for mapping the file; stays owned by this object

    // Reads up to size bytes at the current position; returns the count read (less at the end; -1 on error).
    long long Read(void* buffer, size_t size);
    // Writes size bytes at the current position; returns the count written (-1 on error).
    long long Write(const void* buffer, size_t size);
    bool Seek(long long offset);  // from the start
    bool SeekEnd();
    long long Position() const;
    long long Size() const;
    bool Truncate(long long size);
    bool Flush();  // fsync
    // The whole file from the start (position left at the end).
    std::vector<uint8_t> ReadAll();
    void Close();

private:
    friend DataFile OpenDataFileWithMode(const std::string&, bool, const std::string&);
    int fd_ = -1;
    bool writable_ = false;
    std::string path_;
};

// Opens for reading; others may read too. Creates the file when missing.
DataFile OpenDataFileForRead(const std::string& fileName);
// Opens for reading and writing; nobody else may open it meanwhile. Creates the file when missing.
// errorPrefix heads the error messages.
DataFile OpenDataFileForWrite(const std::string& fileName, const std::string& errorPrefix);

// Replaces the whole file atomically: writes a temporary file in the same folder, flushes it and
// renames it over fileName, while holding the file's write lock (waiting like OpenDataFileForWrite).
// On failure the old file is untouched; error (when given) receives the reason.
bool ReplaceFileAtomically(const std::string& fileName, const void* data, size_t size,
                           const std::string& errorPrefix = {}, std::string* error = nullptr);

// For tests: called before each further open attempt of a file held elsewhere (attempt 1..10 of a round).
void SetOpenRetryObserver(std::function<void(int attempt)> observer);

} // namespace kv
