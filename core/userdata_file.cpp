#include "core/userdata_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/userdata_bridge.h"

namespace kv::udata {

std::string GetShortString(const uint8_t* field, std::size_t fieldSize)
{
    if (fieldSize == 0)
        return {};
    std::size_t len = std::min<std::size_t>(field[0], fieldSize - 1);
    return std::string(reinterpret_cast<const char*>(field + 1), len);
}

void SetShortString(uint8_t* field, std::size_t fieldSize, std::string_view text, std::size_t maxLen)
{
    if (fieldSize == 0)
        return;
    std::size_t len = std::min({text.size(), fieldSize - 1, maxLen, std::size_t(255)});
    field[0] = static_cast<uint8_t>(len);
    if (len)
        std::memcpy(field + 1, text.data(), len);
    std::memset(field + 1 + len, 0, fieldSize - 1 - len);
}

std::string UpperAscii(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string LowerAscii(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::string DataFolder() { return bridge::SharedFolder() + "Data/"; }
std::string ResultsFolder() { return DataFolder() + "Results/"; }

void ShowMessage(const std::string& text) { bridge::Message(text); }

uint32_t CrcOf(const void* data, std::size_t size) { return bridge::Crc(data, size); }
void CrcFeed(const void* data, std::size_t size, uint32_t& reg) { bridge::CrcUpdate(data, size, reg); }

// ---- DataFile ----

DataFile::~DataFile() { Close(); }

DataFile::DataFile(DataFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

DataFile& DataFile::operator=(DataFile&& other) noexcept
{
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

DataFile DataFile::OpenForRead(const std::string& path)
{
    return DataFile(bridge::OpenRead(path));
}

DataFile DataFile::OpenForWrite(const std::string& path, const std::string& errorPrefix)
{
    return DataFile(bridge::OpenWrite(path, errorPrefix));
}

DataFile DataFile::OpenExistingForRead(const std::string& path)
{
    if (!FileExists(path))
        return DataFile();
    return OpenForRead(path);
}

int64_t DataFile::Read(void* buffer, int64_t n)
{
    if (fd_ < 0 || n < 0)
        return -1;
    int64_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < n) {
        ssize_t r = ::read(fd_, p + done, static_cast<std::size_t>(n - done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? done : -1;
        }
        if (r == 0)
            break;
        done += r;
    }
    return done;
}

bool DataFile::Write(const void* buffer, int64_t n)
{
    if (fd_ < 0 || n < 0)
        return false;
    int64_t done = 0;
    auto* p = static_cast<const char*>(buffer);
    while (done < n) {
        ssize_t w = ::write(fd_, p + done, static_cast<std::size_t>(n - done));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += w;
    }
    return true;
}

bool DataFile::Seek(int64_t position)
{
    return fd_ >= 0 && ::lseek(fd_, position, SEEK_SET) == position;
}

bool DataFile::SeekEnd() { return fd_ >= 0 && ::lseek(fd_, 0, SEEK_END) >= 0; }

int64_t DataFile::Position() const { return fd_ >= 0 ? ::lseek(fd_, 0, SEEK_CUR) : -1; }

int64_t DataFile::Size() const
{
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return -1;
    return st.st_size;
}

bool DataFile::Truncate(int64_t size) { return fd_ >= 0 && ::ftruncate(fd_, size) == 0; }

bool DataFile::Flush() { return fd_ >= 0 && ::fsync(fd_) == 0; }

void DataFile::Close()
{
    if (fd_ >= 0) {
        bridge::Close(fd_);
        fd_ = -1;
    }
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EnsureFolder(const std::string& folder)
{
    if (folder.empty())
        return false;
    std::string path;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = folder.find('/', pos + 1);
        path = folder.substr(0, pos);
        if (path.empty())
            continue;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return false;
            continue;
        }
        if (::mkdir(path.c_str(), 0775) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

} // namespace kv::udata
