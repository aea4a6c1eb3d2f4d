/*
 * Opens data files under flock locks without resolving a name through a link it should not follow.
 * OpenForLock opens the folder, component by component below the data root, and then the file
 * relative to that folder. OpenLocked adds a non-blocking lock and checks by device and inode that
 * the name still holds the opened file, opening it again when it was replaced. LockWaiter blocks
 * in flock on a thread that Cancel interrupts with a signal. The rest builds and recognises
 * self-checking temporary names and creates such files already locked.
 */
#include "platform/file_lock.h"

#include "platform/shared_folder.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace kv {

namespace {

std::mutex g_hookMutex;
LockHook g_hook;

// The folder part and the name part of path; "" folder means the current folder.
void SplitPath(const std::string& path, std::string& folder, std::string& base)
{
    // For example, "/x" gives folder "/" and base "x"; "a.txt" gives "." and "a.txt"; "d/" gives
    // an empty base, which OpenForLock refuses.
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder = ".";
        base = path;
    } else {
        folder = slash == 0 ? std::string("/") : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
}

bool IsLinkAt(int dirFd, const std::string& name)
{
    struct stat st { };
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Opens the folder that holds a file. Inside the data root every folder below the root itself is
// opened without following a link, so a link planted in the shared tree cannot redirect a write.
int OpenFolder(const std::string& folder, OpenStatus& status, int& error)
{
    const std::string& root = DataRoot();
    const std::string withSlash = folder.back() == '/' ? folder : folder + "/";
    int fd = -1;
    if (!root.empty() && withSlash.size() >= root.size() && withSlash.compare(0, root.size(), root) == 0) {
        // The root is opened normally; each component below it is opened relative to the previous
        // folder fd. For example, folder root+"a/b" opens "a" and then "b", closing each parent
        // once its child is open.
        fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        size_t pos = root.size();
        while (fd >= 0 && pos < withSlash.size()) {
            const size_t slash = withSlash.find('/', pos);
            const std::string part = withSlash.substr(pos, slash - pos);
            pos = slash + 1;
            if (part.empty() || part == ".")
                continue;
            // A ".." could climb back out of the root, so the walk refuses it as a permission
            // error.
            if (part == "..") {
                ::close(fd);
                errno = EACCES;
                fd = -1;
                break;
            }
            const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0) {
                const int e = errno;
                // Tells a link that O_NOFOLLOW refused apart from any other failure; ELOOP turns
                // into OpenStatus::IsLink below.
                const bool link = IsLinkAt(fd, part);
                ::close(fd);
                errno = link ? ELOOP : e;
                fd = -1;
                break;
            }
            ::close(fd);
            fd = next;
        }
    } else {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) {
        error = errno;
        status = error == ENOENT ? OpenStatus::NotFound : error == ELOOP ? OpenStatus::IsLink : OpenStatus::OtherError;
    }
    return fd;
}

int FlockOp(LockMode mode) { return mode == LockMode::Exclusive ? LOCK_EX : LOCK_SH; }

// The signal that ends a blocked flock() of a cancelled waiter (installed once, without SA_RESTART,
// so the call returns EINTR).
int WakeSignal()
{
    static const int sig = [] {
        const int s = SIGRTMIN + 4;
        struct sigaction sa { };
        // The handler does nothing; its only effect is that the interrupted flock returns EINTR
        // instead of the signal's default action ending the process.
        sa.sa_handler = [](int) {};
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        ::sigaction(s, &sa, nullptr);
        return s;
    }();
    return sig;
}

} // namespace

void CloseLockedOpen(LockedOpen& o)
{
    if (o.fd >= 0)
        ::close(o.fd);
    if (o.dirFd >= 0)
        ::close(o.dirFd);
    o.fd = -1;
    o.dirFd = -1;
}

LockedOpen OpenForLock(const std::string& path, LockMode mode, bool create)
{
    LockedOpen r;
    std::string folder;
    SplitPath(path, folder, r.base);
    if (r.base.empty() || r.base == "." || r.base == "..") {
        r.error = EISDIR;
        r.status = OpenStatus::NotRegular;
        return r;
    }
    r.dirFd = OpenFolder(folder, r.status, r.error);
    if (r.dirFd < 0)
        return r;
    const bool writer = mode == LockMode::Exclusive;
    // A writer never goes through a link; O_NONBLOCK keeps a planted FIFO from blocking the open.
    const int flags = (writer ? O_RDWR | O_NOFOLLOW : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
    int fd = ::openat(r.dirFd, r.base.c_str(), flags);
    if (fd < 0 && errno == ENOENT && create) {
        // O_EXCL with O_NOFOLLOW creates only a fresh file, and fails with EEXIST rather than
        // follow a link standing at the name.
        fd = ::openat(r.dirFd, r.base.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            r.created = true;
            ApplySharedFileMode(fd, path);
            // A reader asked for read-only access, so the new file is reopened with the reader's
            // flags instead of keeping the read-write fd.
            if (!writer) {
                ::close(fd);
                fd = ::openat(r.dirFd, r.base.c_str(), flags);
            }
        } else if (errno == EEXIST) { // made by someone else meanwhile (or a link is there)
            fd = ::openat(r.dirFd, r.base.c_str(), flags);
        }
    }
    if (fd < 0) {
        r.error = errno;
        // A writer's O_NOFOLLOW fails on a link, so the entry is checked to report IsLink. ENXIO
        // comes from a FIFO opened for writing with no reader.
        if (writer && IsLinkAt(r.dirFd, r.base))
            r.status = OpenStatus::IsLink;
        else if (r.error == ENOENT)
            r.status = OpenStatus::NotFound;
        else if (r.error == ENXIO || r.error == EISDIR)
            r.status = OpenStatus::NotRegular;
        else
            r.status = OpenStatus::OtherError;
        CloseLockedOpen(r);
        return r;
    }
    struct stat st { };
    // A reader may have opened a folder, FIFO or device without error; only regular files pass,
    // and O_NONBLOCK is then cleared so I/O blocks normally.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        r.error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        r.status = OpenStatus::NotRegular;
        ::close(fd);
        CloseLockedOpen(r);
        return r;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    r.fd = fd;
    r.status = OpenStatus::Ok;
    return r;
}

// Retries only when a signal interrupted the call; any other failure, EWOULDBLOCK included,
// returns false with errno intact.
bool TryLock(int fd, LockMode mode)
{
    for (;;) {
        if (::flock(fd, FlockOp(mode) | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool StillNamed(const LockedOpen& o)
{
    struct stat mine { };
    struct stat named { };
    if (o.fd < 0 || o.dirFd < 0 || ::fstat(o.fd, &mine) != 0)
        return false;
    // A name that has since been removed fails here and so counts as replaced.
    if (::fstatat(o.dirFd, o.base.c_str(), &named, 0) != 0)
        return false;
    return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

LockedOpen OpenLocked(const std::string& path, LockMode mode, bool create)
{
    for (int round = 0;; ++round) {
        LockedOpen o = OpenForLock(path, mode, create);
        if (o.status != OpenStatus::Ok)
            return o;
        CallLockHook(LockStep::Opened, path);
        if (!TryLock(o.fd, mode)) {
            o.error = errno;
            // EWOULDBLOCK means another open file holds a conflicting lock; both fds are closed,
            // so a SharingViolation leaves nothing open.
            o.status = o.error == EWOULDBLOCK ? OpenStatus::SharingViolation : OpenStatus::OtherError;
            CloseLockedOpen(o);
            return o;
        }
        CallLockHook(LockStep::Locked, path);
        // A rewrite may rename a new file over the name between the open and the lock; a lock on
        // the old file would protect nothing.
        if (StillNamed(o) || round >= 100)
            return o;
        CloseLockedOpen(o); // replaced meanwhile: the name holds another file now
    }
}

// ---------------------------------------------------------------- LockWaiter

struct LockWaiter::State {
    // Shared by the caller and the thread through shared_ptr; its flags and error are read and
    // written only with mutex held.
    std::mutex mutex;
    std::condition_variable cv;
    bool granted = false;
    bool done = false;
    bool cancelled = false;
    int error = 0;
    std::thread thread;
};

LockWaiter::LockWaiter(int fd, LockMode mode)
    : state_(std::make_shared<State>())
{
    // Installs the handler before the thread can ever be signalled, since an uncaught wake signal
    // would end the process.
    WakeSignal();
    std::shared_ptr<State> st = state_;
    const int op = FlockOp(mode);
    st->thread = std::thread([st, fd, op] {
        int error = 0;
        bool granted = false;
        for (;;) {
            {
                std::lock_guard lock(st->mutex);
                if (st->cancelled)
                    break;
            }
            if (::flock(fd, op) == 0) {
                granted = true;
                break;
            }
            if (errno != EINTR) {
                error = errno;
                break;
            }
        }
        std::lock_guard lock(st->mutex);
        st->granted = granted;
        st->error = error;
        st->done = true;
        st->cv.notify_all();
    });
}

LockWaiter::~LockWaiter() { Cancel(); }

bool LockWaiter::WaitFor(int ms)
{
    std::unique_lock lock(state_->mutex);
    // A negative ms is waited as 0; granted stays false while the thread still blocks, and also
    // after it has failed.
    state_->cv.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms), [&] { return state_->done; });
    return state_->granted;
}

bool LockWaiter::Cancel()
{
    State& st = *state_;
    // A second Cancel, including the one in the destructor, finds the thread joined and just
    // reports the earlier outcome.
    if (!st.thread.joinable())
        return st.granted;
    {
        std::unique_lock lock(st.mutex);
        st.cancelled = true;
        // The thread may be blocked in flock(): interrupt it until it has finished.
        while (!st.done) {
            ::pthread_kill(st.thread.native_handle(), WakeSignal());
            // wait_for releases the mutex, which the thread needs in order to see cancelled; the
            // signal repeats because one sent before flock starts is lost.
            st.cv.wait_for(lock, std::chrono::milliseconds(5), [&] { return st.done; });
        }
    }
    st.thread.join();
    return st.granted;
}

int LockWaiter::error() const
{
    std::lock_guard lock(state_->mutex);
    return state_->error;
}

// ---------------------------------------------------------------- temporary files

int OpenFolderNoLinks(const std::string& folder)
{
    OpenStatus status = OpenStatus::Ok;
    int error = 0;
    std::string f = folder;
    // Trailing slashes are dropped but a lone "/" is kept, and an empty name means the current
    // folder, since OpenFolder needs a non-empty folder.
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    const int fd = OpenFolder(f.empty() ? std::string(".") : f, status, error);
    if (fd < 0)
        errno = error;
    return fd;
}

namespace {

constexpr char kNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kNameLetterCount = sizeof kNameLetters - 1;

bool IsNameLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The four letters that check a temporary name's beginning (stem, marker and six letters).
std::string TemporaryNameCheck(const char* begin, std::size_t size)
{
    // FNV-1a over the bytes, started from the program's own words.
    uint64_t h = 14695981039346656037ull;
    auto feed = [&h](unsigned char c) {
        h ^= c;
        h *= 1099511628211ull;
    };
    for (const char* p = "Kvintaris temporary file "; *p; ++p)
        feed(static_cast<unsigned char>(*p));
    for (std::size_t i = 0; i < size; ++i)
        feed(static_cast<unsigned char>(begin[i]));
    // Folds the high bits into the low ones, from which the base-62 letters below are taken first.
    h ^= h >> 29;
    std::string check;
    for (std::size_t i = 0; i < TemporaryNameCheckLetters; ++i) {
        check += kNameLetters[h % kNameLetterCount];
        h /= kNameLetterCount;
    }
    return check;
}

} // namespace

std::string TemporaryNameFor(const std::string& stem, const std::string& letters)
{
    std::string name = stem + TemporaryNameMarker + letters;
    return name + TemporaryNameCheck(name.data(), name.size());
}

bool IsTemporaryNameOfStem(const std::string& name, std::size_t stemLength)
{
    const std::string_view marker = TemporaryNameMarker;
    // For example, a stem of 10 bytes gives checked = 10 + 7 + 6 = 23 and a whole name of 27
    // bytes.
    const std::size_t checked = stemLength + marker.size() + TemporaryNameRandomLetters;
    if (name.size() != checked + TemporaryNameCheckLetters
        || std::string_view(name).substr(stemLength, marker.size()) != marker)
        return false;
    for (std::size_t i = stemLength + marker.size(); i < name.size(); ++i)
        if (!IsNameLetter(name[i]))
            return false;
    return name.compare(checked, TemporaryNameCheckLetters, TemporaryNameCheck(name.data(), checked)) == 0;
}

bool IsTemporaryName(const std::string& name, std::size_t* stemLength)
{
    // 7 marker bytes + 6 + 4 = 17; e.g. "course.tut.kvtmp-" plus ten letters is 27 bytes, so the
    // stem length is 10.
    const std::size_t tail = std::string_view(TemporaryNameMarker).size() + TemporaryNameRandomLetters
        + TemporaryNameCheckLetters;
    if (name.size() <= tail || !IsTemporaryNameOfStem(name, name.size() - tail))
        return false;
    if (stemLength)
        *stemLength = name.size() - tail;
    return true;
}

int CreateTemporaryIn(int dirFd, const std::string& stem, std::string& name)
{
    // One generator per thread, seeded once from two random_device draws and the process id, so no
    // locking is needed.
    thread_local std::mt19937_64 random([] {
        std::random_device rd;
        return (static_cast<uint64_t>(rd()) << 32) ^ rd() ^ static_cast<uint64_t>(::getpid());
    }());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string letters;
        for (std::size_t i = 0; i < TemporaryNameRandomLetters; ++i)
            letters += kNameLetters[random() % kNameLetterCount];
        const std::string candidate = TemporaryNameFor(stem, letters);
        // O_EXCL with O_NOFOLLOW never opens an existing name or a link.
        const int fd = ::openat(dirFd, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // A new file nobody else has opened: the lock is granted at once (a file system
            // without locks leaves it unlocked).
            ::flock(fd, LOCK_EX | LOCK_NB);
            name = candidate;
            return fd;
        }
        // Only a name collision tries another name; any other failure returns at once with
        // openat's errno.
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// ---------------------------------------------------------------- hook

void SetLockHook(LockHook hook)
{
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

// The hook is copied under the mutex and called outside it, so a hook may itself call SetLockHook.
void CallLockHook(LockStep step, const std::string& path)
{
    LockHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    if (hook)
        hook(step, path);
}

std::string SystemErrorText(int error)
{
    char buf[256];
    // GNU strerror_r returns the text (maybe not in buf).
    const char* s = strerror_r(error, buf, sizeof buf);
    return s ? std::string(s) : std::string("error ") + std::to_string(error);
}

// ---------------------------------------------------------------- FileLock

FileLock::FileLock(const std::string& path, LockMode mode, bool create)
{
    LockedOpen o = OpenLocked(path, mode, create);
    status_ = o.status;
    // The fd moves out of o, so CloseLockedOpen below closes only the folder. On failure fd_ stays
    // -1, and only status_ tells why.
    if (o.status == OpenStatus::Ok) {
        fd_ = o.fd;
        o.fd = -1;
    }
    CloseLockedOpen(o);
}

FileLock::~FileLock() { release(); }

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(other.fd_)
    , status_(other.status_)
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
        ::close(fd_); // closing the last descriptor releases the lock
        fd_ = -1;
    }
}

} // namespace kv
