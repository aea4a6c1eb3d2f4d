#include "core/data_files.h"

#include "core/texts_fallback.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_lock.h"
#include "platform/folders.h"
#include "platform/runtime.h"
#include "platform/shared_folder.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

std::string ProgramPath;
std::string LanguagePath;
std::string MediaPath;
std::string SharedPath;
std::string CommonPath;
std::string PrivatePath;

namespace {
std::string WithSlash(std::string s)
{
    if (!s.empty() && s.back() != '/')
        s += '/';
    return s;
}

std::mutex g_observerMutex;
std::function<void(int)>& Observer()
{
    static std::function<void(int)> f;
    return f;
}

const char kCommonMarker[] = "$$COMMON$$\\";
} // namespace

// ---------------------------------------------------------------- folders

void InitFolderPathsAt(const std::string& programFolder, const std::string& userDataFallback)
{
    ProgramPath = WithSlash(programFolder);
    LanguagePath = ProgramPath + "Language/";
    MediaPath = ProgramPath + "Media/";
    std::string shared = ProgramPath + "Shared/";
    if (!FolderIsWritable(shared) && !userDataFallback.empty())
        shared = WithSlash(userDataFallback);
    SetSharedPath(shared);
    PrivatePath = CommonPath;
}

void InitFolderPaths()
{
    std::string fallback = UserDataFolder();
    InitFolderPathsAt(ProgramFolder(), fallback.empty() ? std::string() : fallback + "Kvintaris/");
}

void SetSharedPath(const std::string& folder)
{
    SharedPath = WithSlash(folder);
    CommonPath = SharedPath + "Common/";
    SetDataRoot(SharedPath);
}

void UsePerUserDataFolder(bool createFolder)
{
    std::string appData;
    if (!GetSpecialFolder(26, appData, false)) {
        PrivatePath = ProgramPath;
        return;
    }
    std::string own = appData + "Kvintaris/";
    if (DirectoryExists(own) || (createFolder && ForceDirectories(own)))
        PrivatePath = own;
    else
        PrivatePath = appData;
}

std::string DataPath() { return SharedPath + "Data/"; }

std::string ResultsPath() { return SharedPath + "Data/Results/"; }

bool EnsureDataFolders()
{
    // The root's permissions decide those of what is made below it (a classroom folder).
    if (DataRoot() != SharedPath || !DirectoryExists(SharedPath)) {
        ForceDirectories(SharedPath);
        SetDataRoot(SharedPath);
    }
    return ForceDirectories(DataPath()) && ForceDirectories(ResultsPath());
}

std::string ExpandCommonPath(const std::string& path)
{
    size_t at = path.find(kCommonMarker);
    if (at == std::string::npos)
        return path;
    std::string rest = path.substr(at + sizeof kCommonMarker - 1, 255);
    for (char& c : rest)
        if (c == '\\')
            c = '/';
    // Confine the result to CommonPath: no component may climb out of it.
    int depth = 0;
    size_t pos = 0;
    while (pos <= rest.size()) {
        size_t slash = rest.find('/', pos);
        std::string comp = rest.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (comp == "..") {
            if (--depth < 0)
                return {};
        } else if (!comp.empty() && comp != ".") {
            ++depth;
        }
        if (slash == std::string::npos)
            break;
        pos = slash + 1;
    }
    size_t start = rest.find_first_not_of('/');
    return CommonPath + (start == std::string::npos ? std::string() : rest.substr(start));
}

std::string CompactCommonPath(const std::string& path) { return path; }

// ---------------------------------------------------------------- DataFile

DataFile::~DataFile() { Close(); }

DataFile::DataFile(DataFile&& other) noexcept
    : fd_(other.fd_)
    , dirFd_(other.dirFd_)
    , writable_(other.writable_)
    , lastError_(other.lastError_)
    , path_(std::move(other.path_))
    , base_(std::move(other.base_))
{
    other.fd_ = -1;
    other.dirFd_ = -1;
}

DataFile& DataFile::operator=(DataFile&& other) noexcept
{
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        dirFd_ = other.dirFd_;
        writable_ = other.writable_;
        lastError_ = other.lastError_;
        path_ = std::move(other.path_);
        base_ = std::move(other.base_);
        other.fd_ = -1;
        other.dirFd_ = -1;
    }
    return *this;
}

long long DataFile::Read(void* buffer, size_t size)
{
    if (fd_ < 0)
        return -1;
    size_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < size) {
        ssize_t n = ::read(fd_, p + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? static_cast<long long>(done) : -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<long long>(done);
}

namespace {
// Writes all of size bytes at offset; false with errno on the first failure or short write.
bool WriteAllAt(int fd, const char* p, size_t size, long long offset)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd, p + done, size - done, static_cast<off_t>(offset + static_cast<long long>(done)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}
} // namespace

long long DataFile::Write(const void* buffer, size_t size)
{
    if (fd_ < 0 || !writable_) {
        lastError_ = EBADF;
        return -1;
    }
    const long long at = ::lseek(fd_, 0, SEEK_CUR);
    const long long oldSize = Size();
    if (at < 0 || oldSize < 0) {
        lastError_ = errno;
        return -1;
    }
    // The bytes this write covers inside the file, to be put back when it falls short.
    std::vector<char> covered;
    if (at < oldSize) {
        covered.resize(static_cast<size_t>(std::min<long long>(oldSize - at, static_cast<long long>(size))));
        ssize_t got = ::pread(fd_, covered.data(), covered.size(), at);
        covered.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    if (WriteAllAt(fd_, static_cast<const char*>(buffer), size, at)) {
        ::lseek(fd_, at + static_cast<long long>(size), SEEK_SET);
        return static_cast<long long>(size);
    }
    lastError_ = errno;
    // Whole or absent: the old bytes back, the old length back.
    if (!covered.empty())
        WriteAllAt(fd_, covered.data(), covered.size(), at);
    while (::ftruncate(fd_, oldSize) != 0 && errno == EINTR) { }
    ::lseek(fd_, at, SEEK_SET);
    return -1;
}

std::string DataFile::lastErrorText() const { return SystemErrorText(lastError_ ? lastError_ : EIO) + "\n" + path_; }

bool DataFile::Seek(long long offset) { return fd_ >= 0 && offset >= 0 && ::lseek(fd_, offset, SEEK_SET) == offset; }

bool DataFile::SeekEnd() { return fd_ >= 0 && ::lseek(fd_, 0, SEEK_END) >= 0; }

long long DataFile::Position() const { return fd_ >= 0 ? ::lseek(fd_, 0, SEEK_CUR) : -1; }

long long DataFile::Size() const
{
    struct stat st { };
    return (fd_ >= 0 && ::fstat(fd_, &st) == 0) ? st.st_size : -1;
}

bool DataFile::Truncate(long long size) { return fd_ >= 0 && writable_ && ::ftruncate(fd_, size) == 0; }

bool DataFile::Flush() { return fd_ >= 0 && ::fsync(fd_) == 0; }

std::vector<uint8_t> DataFile::ReadAll()
{
    std::vector<uint8_t> data;
    if (!Seek(0))
        return data;
    long long size = Size();
    if (size > 0)
        data.resize(static_cast<size_t>(size));
    long long n = Read(data.data(), data.size());
    data.resize(n > 0 ? static_cast<size_t>(n) : 0);
    // The file may have grown since the size was taken.
    uint8_t chunk[4096];
    while ((n = Read(chunk, sizeof chunk)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    return data;
}

namespace {

bool g_unnamedFilesOff = false; // tests: as on a file system without O_TMPFILE

// A new file in folder dirFd that has no name yet (O_TMPFILE): a program killed while it writes the
// file leaves nothing behind. It is locked at once (see CreateTemporaryIn), so that it stays locked
// under every name it is given while this writer holds it. -1 where the file system cannot make one.
int CreateUnnamedIn(int dirFd)
{
    if (g_unnamedFilesOff) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const int fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0)
        ::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

// Gives the unnamed file fd the name `name` in folder dirFd; never over a file of that name (errno
// EEXIST then).
bool NameUnnamed(int fd, int dirFd, const std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    return errno != EEXIST && ::linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0;
}

// Names the unnamed file fd as a temporary file of the program's own (stem + the marker + six
// letters, a name no file has), for the rename that puts it in place. False with errno.
bool NameUnnamedAsTemporary(int fd, int dirFd, const std::string& stem, std::string& name)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random(std::random_device{}() ^ (uint64_t(::getpid()) << 32));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string letters;
        for (std::size_t i = 0; i < TemporaryNameRandomLetters; ++i)
            letters += kLetters[random() % (sizeof kLetters - 1)];
        name = TemporaryNameFor(stem, letters);
        if (NameUnnamed(fd, dirFd, name))
            return true;
        if (errno != EEXIST)
            break;
    }
    name.clear();
    return false;
}

// Writes size bytes into the new file fd and makes them durable.
bool FillNewFile(int fd, mode_t mode, const void* data, size_t size)
{
    ::fchmod(fd, mode);
    return WriteAllAt(fd, static_cast<const char*>(data), size, 0) && ::fsync(fd) == 0;
}

} // namespace

bool DataFile::ReplaceContents(const void* data, size_t size, const std::string& tempStem)
{
    if (fd_ < 0 || dirFd_ < 0 || !writable_) {
        lastError_ = EBADF;
        return false;
    }
    const std::string stem = tempStem.empty() ? base_ : tempStem;
    // The new file keeps the old one's permissions (a shared data folder's at least).
    struct stat st { };
    mode_t mode = (::fstat(fd_, &st) == 0) ? (st.st_mode & 07777) : 0644;
    const DataRootModes& shared = CurrentDataRootModes();
    if ((shared.groupWritable || shared.worldWritable) && IsBelowDataRoot(path_))
        mode |= shared.fileMode;
    // The new contents are written into a file without a name and named only once they are whole
    // and durable, just before the rename; where the file system cannot name such a file, into a
    // temporary file of their own from the start. The new file stays open, and so locked, until it
    // has taken the file's name: a temporary file that is not locked was left by a writer that died.
    // The lock on the old file is held across the rename: an appender that opened the old name gets
    // its lock only now, sees that the name holds the new file and opens that one.
    std::string tmp;
    int tmpFd = -1;
    auto fail = [&](int error) {
        lastError_ = error ? error : EIO;
        if (!tmp.empty())
            ::unlinkat(dirFd_, tmp.c_str(), 0);
        if (tmpFd >= 0)
            ::close(tmpFd);
        return false;
    };
    if (const int fd = CreateUnnamedIn(dirFd_); fd >= 0) {
        tmpFd = fd;
        if (!FillNewFile(fd, mode, data, size))
            return fail(errno); // the unnamed file goes with its descriptor
        CallLockHook(LockStep::BeforeRename, path_);
        if (!NameUnnamedAsTemporary(fd, dirFd_, stem, tmp)) {
            const int error = errno;
            ::close(tmpFd);
            tmpFd = -1;
            if (error == EEXIST)
                return fail(error);
        }
    }
    if (tmp.empty()) {
        tmpFd = CreateTemporaryIn(dirFd_, stem, tmp);
        if (tmpFd < 0)
            return fail(errno);
        if (!FillNewFile(tmpFd, mode, data, size))
            return fail(errno);
        CallLockHook(LockStep::BeforeRename, path_);
    }
    CallLockHook(LockStep::Named, path_);
    if (::renameat(dirFd_, tmp.c_str(), dirFd_, base_.c_str()) != 0)
        return fail(errno);
    ::fsync(dirFd_); // the rename itself durable
    ::close(tmpFd);
    Close();
    return true;
}

void DataFile::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (dirFd_ >= 0) {
        ::close(dirFd_);
        dirFd_ = -1;
    }
}

// ---------------------------------------------------------------- opening

namespace {
// One pass of the event loop so the windows keep painting while we wait (no user input, to keep
// commands from starting in the middle of a file access).
void PumpEvents()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

std::string Joined(const std::string& prefix, const std::string& text)
{
    return prefix.empty() ? text : prefix + "\n" + text;
}
} // namespace

namespace {
void NotifyObserver(int attempt)
{
    std::function<void(int)> observer;
    {
        std::lock_guard lock(g_observerMutex);
        observer = Observer();
    }
    if (observer)
        observer(attempt);
}

bool ClockIsReal() { return dynamic_cast<RealClock*>(&CurrentClock()) != nullptr; }

// Waits up to ten slices of 200 ms for the lock of an opened file, painting the windows between
// slices. The waiter blocks in the kernel the whole time, so it gets the lock as soon as it is free.
// (Under a test's virtual clock each slice advances that clock and waits briefly in real time.)
bool WaitForLock(int fd, LockMode mode)
{
    LockWaiter waiter(fd, mode);
    for (int attempt = 1; attempt <= 10; ++attempt) {
        bool granted;
        if (ClockIsReal()) {
            granted = waiter.WaitFor(200);
        } else {
            SleepMs(200);
            granted = waiter.WaitFor(20);
        }
        PumpEvents();
        NotifyObserver(attempt);
        if (granted || waiter.WaitFor(0))
            return true;
        if (waiter.error() != 0)
            break;
    }
    return waiter.Cancel();
}

std::string RefusalText(const LockedOpen& o, const std::string& fileName)
{
    if (o.status == OpenStatus::IsLink)
        return fileName
            + "\nis a symbolic link. Kvintaris does not write its data through a link: nothing was written. "
              "Remove the link to let the program make the file again.";
    return fileName + "\nis not a regular file. Kvintaris keeps its data in regular files only: nothing was written.";
}
} // namespace

DataFile OpenDataFileWithMode(const std::string& fileName, bool forWrite, const std::string& errorPrefix)
{
    DataFile f;
    const LockMode mode = forWrite ? LockMode::Exclusive : LockMode::Shared;
    for (int reopen = 0;; ++reopen) {
        LockedOpen o = OpenForLock(fileName, mode, true);
        if (o.status == OpenStatus::IsLink || o.status == OpenStatus::NotRegular) {
            const std::string text = RefusalText(o, fileName);
            MessageBox(forWrite ? Joined(errorPrefix, text) : text, CoreText(5005), MsgButtons::Ok, MsgIcon::Error);
            return f;
        }
        if (o.status != OpenStatus::Ok) {
            std::string text = SystemErrorText(o.error) + "\n" + fileName;
            MessageBox(forWrite ? Joined(errorPrefix, text) : text, CoreText(5005), MsgButtons::Ok, MsgIcon::Error);
            return f;
        }
        CallLockHook(LockStep::Opened, fileName);
        bool locked = TryLock(o.fd, mode);
        while (!locked) {
            if (errno != EWOULDBLOCK && errno != EAGAIN) {
                const int error = errno;
                CloseLockedOpen(o);
                std::string text = SystemErrorText(error) + "\n" + fileName;
                MessageBox(forWrite ? Joined(errorPrefix, text) : text, CoreText(5005), MsgButtons::Ok, MsgIcon::Error);
                return f;
            }
            locked = WaitForLock(o.fd, mode);
            if (locked)
                break;
            std::string text = forWrite ? Joined(errorPrefix, CoreText(5032)) : CoreText(5032) + "\n" + fileName;
            MsgResult answer = MessageBox(text, CoreText(5005), MsgButtons::RetryCancel, MsgIcon::Warning);
            if (answer != MsgResult::Retry) {
                CloseLockedOpen(o);
                return f;
            }
            errno = EWOULDBLOCK;
            locked = TryLock(o.fd, mode);
        }
        CallLockHook(LockStep::Locked, fileName);
        // A rewrite may have put a new file in place while we waited: then that one is the file.
        if (!StillNamed(o) && reopen < 100) {
            CloseLockedOpen(o);
            continue;
        }
        f.fd_ = o.fd;
        f.dirFd_ = o.dirFd;
        f.base_ = o.base;
        f.writable_ = forWrite;
        f.path_ = fileName;
        return f;
    }
}

DataFile OpenDataFileForRead(const std::string& fileName) { return OpenDataFileWithMode(fileName, false, {}); }

DataFile OpenDataFileForWrite(const std::string& fileName, const std::string& errorPrefix)
{
    return OpenDataFileWithMode(fileName, true, errorPrefix);
}

namespace {

enum class NewFile { Made, Failed, NotMade };

// The permissions a file made by open() gets here: 0666 less the process's umask (read without
// changing it, which other threads could meet half-way).
mode_t OrdinaryNewFileMode()
{
    unsigned mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1)
                break;
        std::fclose(status);
    }
    return static_cast<mode_t>(0666 & ~mask);
}

// Gives the whole temporary file `tmp` of folder dirFd the name `base`, never over a file that has
// it: as a second name (a hard link) where the file system has them, else by a rename that does not
// replace, else (a file system that has neither) by a plain rename once no file has the name. EEXIST
// when the name is taken.
bool NameTemporaryWithoutReplacing(int dirFd, const std::string& tmp, const std::string& base)
{
    if (::linkat(dirFd, tmp.c_str(), dirFd, base.c_str(), 0) == 0) {
        ::unlinkat(dirFd, tmp.c_str(), 0);
        return true;
    }
    if (errno == EEXIST)
        return false;
    if (::renameat2(dirFd, tmp.c_str(), dirFd, base.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM)
        return false;
    struct stat st { };
    if (::fstatat(dirFd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(dirFd, tmp.c_str(), dirFd, base.c_str()) == 0;
}

// Makes fileName, which is not there yet, whole at once: its contents are written into a file
// without a name (or, where the file system cannot make one, into a temporary file of the program's
// own), which takes the name only when they are whole and durable, and never over a file that took
// the name meanwhile. Nothing is ever seen under the name before that; a program killed on the way
// leaves at most its temporary file, which the next writer of the file removes
// (RemoveTemporaryFilesOfDeadWriters). Failed: the contents could not be written (error says why).
// NotMade: the name is taken, or the folder cannot be opened here or cannot hold such a file;
// nothing was written and the caller goes the way of a file that is there.
NewFile MakeNewFileWhole(const std::string& fileName, const void* data, size_t size, std::string& error)
{
    const auto slash = fileName.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : fileName.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    if (base.empty() || base == "." || base == "..")
        return NewFile::NotMade;
    const int dirFd = OpenFolderNoLinks(folder);
    if (dirFd < 0)
        return NewFile::NotMade;
    struct stat st { };
    if (::fstatat(dirFd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
        ::close(dirFd);
        return NewFile::NotMade;
    }
    std::string tmp; // the temporary name, where the file system has no unnamed files
    int fd = CreateUnnamedIn(dirFd);
    if (fd < 0) {
        fd = CreateTemporaryIn(dirFd, base, tmp);
        if (fd >= 0)
            ::fchmod(fd, OrdinaryNewFileMode()); // a temporary file is made for its owner alone
    }
    if (fd < 0) {
        ::close(dirFd);
        return NewFile::NotMade;
    }
    ApplySharedFileMode(fd, fileName);
    NewFile made = NewFile::NotMade;
    if (!WriteAllAt(fd, static_cast<const char*>(data), size, 0) || ::fsync(fd) != 0) {
        error = SystemErrorText(errno) + "\n" + fileName;
        made = NewFile::Failed;
    } else {
        CallLockHook(LockStep::BeforeRename, fileName);
        if (!tmp.empty())
            CallLockHook(LockStep::Named, fileName);
        if (tmp.empty() ? NameUnnamed(fd, dirFd, base) : NameTemporaryWithoutReplacing(dirFd, tmp, base)) {
            made = NewFile::Made;
            tmp.clear();
            ::fsync(dirFd); // the new name durable
        }
    }
    if (!tmp.empty())
        ::unlinkat(dirFd, tmp.c_str(), 0);
    ::close(fd); // the lock goes only now: the temporary name is gone
    ::close(dirFd);
    return made;
}

} // namespace

bool ReplaceFileAtomically(const std::string& fileName, const void* data, size_t size, const std::string& errorPrefix,
                           std::string* error)
{
    std::string why;
    switch (MakeNewFileWhole(fileName, data, size, why)) {
    case NewFile::Made:
        return true;
    case NewFile::Failed:
        if (error)
            *error = why;
        return false;
    case NewFile::NotMade:
        break;
    }
    DataFile file = OpenDataFileForWrite(fileName, errorPrefix);
    if (!file) {
        if (error)
            *error = "cannot open " + fileName;
        return false;
    }
    if (file.ReplaceContents(data, size))
        return true;
    if (error)
        *error = file.lastErrorText();
    return false;
}

void SetUnnamedFilesForTests(bool available) { g_unnamedFilesOff = !available; }

void SetOpenRetryObserver(std::function<void(int attempt)> observer)
{
    std::lock_guard lock(g_observerMutex);
    Observer() = std::move(observer);
}

// ---------------------------------------------------------------- stale temporary files

bool IsOwnTemporaryFileName(const std::string& name)
{
    // "<data file>" + the marker + six letters or digits + the four that check them: only a rewrite
    // of the program names a file so. A user's own "Class.tut.backup", "Res001.da5.backup" or
    // "course.tut.kvtmp-MINE01" never matches.
    std::size_t stem = 0;
    if (!IsTemporaryName(name, &stem))
        return false;
    std::string lower = name.substr(0, stem);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string ext : {".da5", ".re5", ".kvr", ".tut", ".his", ".tmp", ".csv"})
        if (lower.size() > ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0)
            return true;
    return false;
}

namespace {

// Removes `name` of folder dirFd when it is a temporary file that a writer of the program left when it
// was killed: a regular file (never a link) that nobody holds locked (a writer keeps the lock of its
// temporary file until the file has gone), changed before `before` when that is given.
bool RemoveWhenItsWriterIsDead(int dirFd, const std::string& name, const std::function<bool(const timespec&)>& before)
{
    struct stat named { };
    if (::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)
        || (before && !before(named.st_mtim)))
        return false;
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened { };
    const bool removed = ::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino
        && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino && ::unlinkat(dirFd, name.c_str(), 0) == 0;
    ::close(fd);
    return removed;
}

// The names of the files in the folder dirFd.
std::vector<std::string> NamesIn(int dirFd)
{
    std::vector<std::string> names;
    DIR* dir = ::fdopendir(::dup(dirFd));
    if (!dir)
        return names;
    while (dirent* e = ::readdir(dir))
        names.emplace_back(e->d_name);
    ::closedir(dir);
    return names;
}

} // namespace

int RemoveStaleTemporaryFiles()
{
    // The old temporary name of a result-file rewrite, exactly as the program wrote it and only where
    // it wrote it: a "user.tmp" of anyone else, or in another folder, is none of the program's.
    const std::string oldResultsTemporary = ResultsPath() + OldResultsTemporaryName;
    std::vector<std::string> folders = {DataPath(), ResultsPath(), CommonPath, PrivatePath};
    const time_t limit = std::time(nullptr) - 3600;
    auto olderThanAnHour = [limit](const timespec& t) { return t.tv_sec < limit; };
    int removed = 0;
    for (size_t i = 0; i < folders.size(); ++i) {
        const std::string& folder = folders[i];
        if (folder.empty()
            || std::find(folders.begin(), folders.begin() + static_cast<long>(i), folder)
                != folders.begin() + static_cast<long>(i))
            continue;
        const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0)
            continue;
        for (const std::string& name : NamesIn(dirFd))
            if ((IsOwnTemporaryFileName(name) || folder + name == oldResultsTemporary)
                && RemoveWhenItsWriterIsDead(dirFd, name, olderThanAnHour))
                ++removed;
        ::close(dirFd);
    }
    return removed;
}

int RemoveTemporaryFilesOfDeadWritersIn(const std::string& folderIn,
                                        const std::function<bool(const std::string&)>& stem)
{
    std::string folder = folderIn.empty() ? std::string(".") : folderIn;
    // Only what was there before this call: a writer that starts meanwhile is none of our business.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    auto before = [&](const timespec& t) {
        return t.tv_sec < now.tv_sec || (t.tv_sec == now.tv_sec && t.tv_nsec < now.tv_nsec);
    };
    const int dirFd = OpenFolderNoLinks(folder);
    if (dirFd < 0)
        return 0;
    int removed = 0;
    for (const std::string& name : NamesIn(dirFd)) {
        std::size_t stemLength = 0;
        if (IsTemporaryName(name, &stemLength) && stem(name.substr(0, stemLength))
            && RemoveWhenItsWriterIsDead(dirFd, name, before))
            ++removed;
    }
    ::close(dirFd);
    return removed;
}

int RemoveTemporaryFilesOfDeadWriters(const std::string& fileName)
{
    const auto slash = fileName.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : fileName.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    if (base.empty() || base == "." || base == "..")
        return 0;
    return RemoveTemporaryFilesOfDeadWritersIn(folder, [&base](const std::string& stem) { return stem == base; });
}

// ---------------------------------------------------------------- a data folder open to everyone

namespace {
bool g_dataRootWarned = false;
}

bool WarnWhenDataRootIsOpenToEveryone()
{
    if (g_dataRootWarned || !CurrentDataRootModes().worldWritable)
        return false;
    g_dataRootWarned = true;
    MessageBox("The data folder " + SharedPath
                   + " can be written by everyone on this computer.\n"
                     "Anyone who uses this computer can change or delete the settings and results kept there.",
               CoreText(5005), MsgButtons::Ok, MsgIcon::Warning);
    return true;
}

void ResetDataRootWarning() { g_dataRootWarned = false; }

} // namespace kv
