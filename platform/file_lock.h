#pragma once
// Opening files with the share modes of the data files: advisory flock() locks, readers shared,
// writers exclusive. A lock held elsewhere (another instance, or another open file in this one) is
// the "sharing violation" that callers wait out and offer to retry.
//
// Safety rules of every open:
// - the file's folder is opened first and the file is opened relative to it (openat), so the name
//   is looked up once in one folder; below the data root (platform/shared_folder.h) no folder link
//   is followed either;
// - a writer never follows a link at the file's name (O_NOFOLLOW) and takes regular files only;
// - after the lock is granted the handle is compared (device, inode) with what the name holds now:
//   a file renamed over meanwhile (a rewrite) is opened again, so nothing is ever written into a
//   file that has been replaced.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kv {

enum class LockMode { Shared, Exclusive };

enum class OpenStatus { Ok, NotFound, SharingViolation, IsLink, NotRegular, OtherError };

struct LockedOpen {
    int fd = -1;      // valid with OpenStatus::Ok, and with SharingViolation from OpenForLock
    int dirFd = -1;   // the file's folder (owned together with fd)
    std::string base; // the file's name inside that folder
    OpenStatus status = OpenStatus::OtherError;
    int error = 0;        // errno of the failure
    bool created = false; // this open created the file
};

// Closes fd and dirFd of o (when open) and marks them closed.
void CloseLockedOpen(LockedOpen& o);

// Opens path read-only (Shared) or read-write (Exclusive) without taking a lock. With create set a
// missing file is created empty (mode 0666 less the umask, or the data root's shared mode).
// On SharingViolation/Ok nothing is decided about the lock yet: the status is Ok when opened.
LockedOpen OpenForLock(const std::string& path, LockMode mode, bool create);

// Takes the lock of an opened file without waiting. True when granted; false with errno
// EWOULDBLOCK when it is held elsewhere.
bool TryLock(int fd, LockMode mode);

// True when the folder entry o.base in o.dirFd is still the file o.fd is open on.
bool StillNamed(const LockedOpen& o);

// Opens path and takes the lock without waiting (OpenForLock, TryLock, StillNamed; a replaced file
// is opened again). SharingViolation when the lock is held elsewhere (nothing stays open).
LockedOpen OpenLocked(const std::string& path, LockMode mode, bool create);

// Waits for a lock in the background: a thread blocks in flock(), so the lock is granted the moment
// it is released (a waiter keeps its place instead of polling), while the caller waits in slices and
// can keep its windows painted.
class LockWaiter {
public:
    LockWaiter(int fd, LockMode mode);
    ~LockWaiter(); // cancels a wait still running
    LockWaiter(const LockWaiter&) = delete;
    LockWaiter& operator=(const LockWaiter&) = delete;

    // Waits up to ms milliseconds of real time; true once the lock is granted.
    bool WaitFor(int ms);
    // Stops waiting. True when the lock had been granted before the wait stopped (the caller then
    // holds it).
    bool Cancel();
    // The errno when flock failed for another reason than the wait (0 otherwise).
    int error() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Opens a folder for the *at calls of the routines above (below the data root without following a
// folder link). Returns the fd, or -1 with errno (ELOOP for a link).
int OpenFolderNoLinks(const std::string& folder);

// What marks the name of a temporary file of the program's own: stem + TemporaryNameMarker + six
// random letters and digits + four letters and digits worked out from all that comes before them.
// A user who names a file like one (say "course.tut.kvtmp-MINE01") does not hit on the four that
// check it, so a clean-up tells the program's own temporary files from anything else.
inline constexpr const char* TemporaryNameMarker = ".kvtmp-";
inline constexpr std::size_t TemporaryNameRandomLetters = 6;
inline constexpr std::size_t TemporaryNameCheckLetters = 4;

// stem + TemporaryNameMarker + letters (six letters or digits) + the four that check them.
std::string TemporaryNameFor(const std::string& stem, const std::string& letters);
// Whether name is its first stemLength bytes + the marker + six letters or digits + the four that
// check them: a name that only TemporaryNameFor makes.
bool IsTemporaryNameOfStem(const std::string& name, std::size_t stemLength);
// Whether name has the form of TemporaryNameFor for some stem; stemLength receives its length.
bool IsTemporaryName(const std::string& name, std::size_t* stemLength = nullptr);

// Creates a new empty file in folder dirFd with a name of its own: TemporaryNameFor(stem, six
// random letters and digits) (what mkstemp does, relative to an open folder). Never follows or reuses
// a name. The file is locked (flock, exclusive) through the returned fd at once: keep the fd open
// until the temporary name is gone, so that a clean-up can tell a temporary file whose writer still
// runs (locked) from one a killed writer left (unlocked).
// Returns the fd (O_RDWR) and its name in name, or -1 with errno.
int CreateTemporaryIn(int dirFd, const std::string& stem, std::string& name);

// The steps of the lock routine at which tests can force bad timing.
enum class LockStep {
    Opened,       // the file is open, the lock not yet asked for
    Locked,       // the lock is granted, the file not yet compared with its name
    BeforeRename, // a rewrite has written its temporary file and holds the lock; rename next
    Named,        // the written file stands under its temporary name; it takes the file's name next
};
using LockHook = std::function<void(LockStep step, const std::string& path)>;
// Installs a hook (nullptr removes it). For tests only: e.g. a delay at one step in one process.
void SetLockHook(LockHook hook);
void CallLockHook(LockStep step, const std::string& path);

// The system's text for an errno value.
std::string SystemErrorText(int error);

// Holds a lock on a file for its lifetime (used by tests and by whole-file replacement).
class FileLock {
public:
    FileLock() = default;
    FileLock(const std::string& path, LockMode mode, bool create = false);
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool locked() const { return fd_ >= 0; }
    OpenStatus status() const { return status_; }
    int fd() const { return fd_; }
    void release();

private:
    int fd_ = -1;
    OpenStatus status_ = OpenStatus::OtherError;
};

} // namespace kv
