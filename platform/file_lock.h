#pragma once
// Opening files with the share modes of the data files: advisory flock() locks, readers shared,
// writers exclusive. A lock held elsewhere (another instance, or another open file in this one) is
// the "sharing violation" that callers wait out and offer to retry.
#include <cstdint>
#include <string>

namespace kv {

enum class LockMode { Shared, Exclusive };

enum class OpenStatus { Ok, NotFound, SharingViolation, OtherError };

struct LockedOpen {
    int fd = -1;                // valid only with OpenStatus::Ok
    OpenStatus status = OpenStatus::OtherError;
    int error = 0;              // errno of the failure
};

// Opens path read-only (Shared) or read-write (Exclusive) and takes the lock without waiting.
// With create set a missing file is created empty (mode 0666 less the umask).
LockedOpen OpenLocked(const std::string& path, LockMode mode, bool create);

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
