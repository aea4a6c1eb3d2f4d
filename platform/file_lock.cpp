#include "platform/file_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kv {

LockedOpen OpenLocked(const std::string& path, LockMode mode, bool create)
{
    LockedOpen r;
    int flags = (mode == LockMode::Exclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags);
    if (fd < 0 && errno == ENOENT && create) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)  // made by someone else meanwhile
            fd = ::open(path.c_str(), flags);
        else if (fd >= 0 && mode == LockMode::Shared) {
            ::close(fd);
            fd = ::open(path.c_str(), flags);
        }
    }
    if (fd < 0) {
        r.error = errno;
        r.status = r.error == ENOENT ? OpenStatus::NotFound : OpenStatus::OtherError;
        return r;
    }
    int op = (mode == LockMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    while (::flock(fd, op) != 0) {
        if (errno == EINTR)
            continue;
        r.error = errno;
        r.status = (errno == EWOULDBLOCK) ? OpenStatus::SharingViolation : OpenStatus::OtherError;
        ::close(fd);
        return r;
    }
    r.fd = fd;
    r.status = OpenStatus::Ok;
    return r;
}

std::string SystemErrorText(int error)
{
    char buf[256];
    // GNU strerror_r returns the text (maybe not in buf).
    const char* s = strerror_r(error, buf, sizeof buf);
    return s ? std::string(s) : std::string("error ") + std::to_string(error);
}

FileLock::FileLock(const std::string& path, LockMode mode, bool create)
{
    LockedOpen o = OpenLocked(path, mode, create);
    fd_ = o.fd;
    status_ = o.status;
}

FileLock::~FileLock()
{
    release();
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_), status_(other.status_)
{
    other.fd_ = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        release();
        fd_ = other.fd_;
        status_ = other.status_;
        other.fd_ = -1;
    }
    return *this;
}

void FileLock::release()
{
    if (fd_ >= 0) {
        ::close(fd_);  // closing the last descriptor releases the lock
        fd_ = -1;
    }
}

} // namespace kv
