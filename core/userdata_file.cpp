/*
 * Implements the helpers the user, class, result and tutor files share: length-prefixed strings
 * inside fixed fields, ASCII-only case folding, the data and results folders (made on each
 * request), CRC forwarding, and the file primitives used to open an existing file read-only, write
 * whole buffers and create a chain of folders.
 */
#include "core/userdata_file.h"
#include "core/short_string.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/userdata_bridge.h"
#include "platform/runtime.h"
#include "platform/shared_folder.h"

namespace kv::udata {

std::string GetShortString(const uint8_t* field, std::size_t fieldSize)
{
    if (fieldSize == 0)
        return {};
    // The first byte of the field holds the length, so the text capacity is fieldSize-1.
    return std::string(ShortStringView(field, fieldSize - 1));
}

void SetShortString(uint8_t* field, std::size_t fieldSize, std::string_view text, std::size_t maxLen)
{
    if (fieldSize == 0)
        return;
    // The stored length is the smallest of the text, maxLen and 255, the most one length byte can
    // count. For example, a 40-byte text in a 32-byte field with the default maxLen of 31 stores
    // 31 bytes.
    const std::size_t len = std::min({text.size(), maxLen, std::size_t(255)});
    StoreShortString(field, fieldSize - 1, text.substr(0, len));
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

std::string DataFolder()
{
    EnsureDataFolders();
    return DataPath();
}
std::string ResultsFolder()
{
    EnsureDataFolders();
    return ResultsPath();
}

void ShowMessage(const std::string& text) { bridge::Message(text); }

uint32_t CrcOf(const void* data, std::size_t size) { return bridge::Crc(data, size); }
void CrcFeed(const void* data, std::size_t size, uint32_t& reg) { bridge::CrcUpdate(data, size, reg); }

DataFile OpenExistingForRead(const std::string& path)
{
    if (path.empty())
        return DataFile();
    // A path that is not found as written is looked up with case ignored. The result is checked
    // again, so an empty or stale match gives a closed file.
    std::string found = FileExists(path) ? path : FindFileCaseInsensitive(path);
    if (found.empty() || !FileExists(found))
        return DataFile();
    return OpenDataFileForRead(found);
}

bool WriteAll(DataFile& file, const void* data, int64_t n)
{
    if (!file.isOpen() || n < 0)
        return false;
    // Writing zero bytes succeeds without a write call; a short write counts as a failure.
    return n == 0 || file.Write(data, static_cast<std::size_t>(n)) == n;
}

bool FileExists(const std::string& path)
{
    struct stat st { };
    // Only regular files count, so a folder of that name gives false.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EnsureFolder(const std::string& folder)
{
    if (folder.empty())
        return false;
    std::string path;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // The search starts at pos+1, so a leading "/" never yields an empty prefix. For "/a/b"
        // the prefixes are "/a" and then "/a/b", after which npos ends the loop.
        pos = folder.find('/', pos + 1);
        path = folder.substr(0, pos);
        if (path.empty())
            continue;
        struct stat st { };
        if (::stat(path.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return false;
            continue;
        }
        // EEXIST is accepted because the folder can appear between the stat and the mkdir. Only a
        // folder this call created gets the shared mode.
        if (::mkdir(path.c_str(), 0775) == 0)
            ApplySharedFolderMode(path);
        else if (errno != EEXIST)
            return false;
    }
    return true;
}

} // namespace kv::udata
