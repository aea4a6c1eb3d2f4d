#include "core/data_files.h"

#include "core/texts_fallback.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_lock.h"
#include "platform/folders.h"
#include "platform/runtime.h"

#include <QCoreApplication>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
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

std::string DataPath()
{
    return SharedPath + "Data/";
}

std::string ResultsPath()
{
    return SharedPath + "Data/Results/";
}

bool EnsureDataFolders()
{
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

std::string CompactCommonPath(const std::string& path)
{
    return path;
}

// ---------------------------------------------------------------- DataFile

DataFile::~DataFile()
{
    Close();
}

DataFile::DataFile(DataFile&& other) noexcept : fd_(other.fd_), writable_(other.writable_), path_(std::move(other.path_))
{
    other.fd_ = -1;
}

DataFile& DataFile::operator=(DataFile&& other) noexcept
{
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        writable_ = other.writable_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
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

long long DataFile::Write(const void* buffer, size_t size)
{
    if (fd_ < 0 || !writable_)
        return -1;
    size_t done = 0;
    auto* p = static_cast<const char*>(buffer);
    while (done < size) {
        ssize_t n = ::write(fd_, p + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? static_cast<long long>(done) : -1;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<long long>(done);
}

bool DataFile::Seek(long long offset)
{
    return fd_ >= 0 && offset >= 0 && ::lseek(fd_, offset, SEEK_SET) == offset;
}

bool DataFile::SeekEnd()
{
    return fd_ >= 0 && ::lseek(fd_, 0, SEEK_END) >= 0;
}

long long DataFile::Position() const
{
    return fd_ >= 0 ? ::lseek(fd_, 0, SEEK_CUR) : -1;
}

long long DataFile::Size() const
{
    struct stat st {};
    return (fd_ >= 0 && ::fstat(fd_, &st) == 0) ? st.st_size : -1;
}

bool DataFile::Truncate(long long size)
{
    return fd_ >= 0 && writable_ && ::ftruncate(fd_, size) == 0;
}

bool DataFile::Flush()
{
    return fd_ >= 0 && ::fsync(fd_) == 0;
}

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

void DataFile::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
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

DataFile OpenDataFileWithMode(const std::string& fileName, bool forWrite, const std::string& errorPrefix)
{
    DataFile f;
    const LockMode mode = forWrite ? LockMode::Exclusive : LockMode::Shared;
    LockedOpen o = OpenLocked(fileName, mode, true);
    while (o.status == OpenStatus::SharingViolation) {
        for (int attempt = 1; attempt <= 10 && o.status == OpenStatus::SharingViolation; ++attempt) {
            SleepMs(200);
            PumpEvents();
            {
                std::function<void(int)> observer;
                {
                    std::lock_guard lock(g_observerMutex);
                    observer = Observer();
                }
                if (observer)
                    observer(attempt);
            }
            o = OpenLocked(fileName, mode, true);
        }
        if (o.status != OpenStatus::SharingViolation)
            break;
        std::string text = forWrite ? Joined(errorPrefix, CoreText(5032)) : CoreText(5032) + "\n" + fileName;
        MsgResult answer = MessageBox(text, CoreText(5005), MsgButtons::RetryCancel, MsgIcon::Warning);
        if (answer != MsgResult::Retry)
            return f;
    }
    if (o.status != OpenStatus::Ok) {
        std::string text = SystemErrorText(o.error) + "\n" + fileName;
        MessageBox(forWrite ? Joined(errorPrefix, text) : text, CoreText(5005), MsgButtons::Ok, MsgIcon::Error);
        return f;
    }
    f.fd_ = o.fd;
    f.writable_ = forWrite;
    f.path_ = fileName;
    return f;
}

DataFile OpenDataFileForRead(const std::string& fileName)
{
    return OpenDataFileWithMode(fileName, false, {});
}

DataFile OpenDataFileForWrite(const std::string& fileName, const std::string& errorPrefix)
{
    return OpenDataFileWithMode(fileName, true, errorPrefix);
}

bool ReplaceFileAtomically(const std::string& fileName, const void* data, size_t size,
                           const std::string& errorPrefix, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    DataFile lock = OpenDataFileForWrite(fileName, errorPrefix);
    if (!lock)
        return fail("cannot open " + fileName);
    std::string tmpl = fileName + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(SystemErrorText(errno) + ": " + tmpl);
    std::string tmp(name.data());
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int e = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            return fail(SystemErrorText(e) + ": " + tmp);
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        return fail(SystemErrorText(e) + ": " + tmp);
    }
    if (::rename(tmp.c_str(), fileName.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        return fail(SystemErrorText(e) + ": " + fileName);
    }
    // Make the rename itself durable.
    size_t slash = fileName.find_last_of('/');
    std::string dir = slash == std::string::npos ? std::string(".") : fileName.substr(0, slash + 1);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

void SetOpenRetryObserver(std::function<void(int attempt)> observer)
{
    std::lock_guard lock(g_observerMutex);
    Observer() = std::move(observer);
}

} // namespace kv
