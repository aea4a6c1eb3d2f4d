#include "core/userdata_bridge.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <ctime>
#include <unistd.h>

namespace kv::udata::bridge {

namespace {
std::string g_shared = "./Shared/";
std::string g_language = "./Language/";
std::function<void(const std::string&)> g_sink;

const std::array<uint32_t, 256>& Table()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

int OpenWith(const std::string& path, int flags, int lockKind, const std::string& prefix)
{
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0664);
    if (fd < 0 && errno == ENOENT)
        fd = ::open(path.c_str(), flags | O_CREAT | O_CLOEXEC, 0664);
    if (fd < 0) {
        std::string text = prefix;
        if (!text.empty())
            text += "\n";
        Message(text + std::strerror(errno) + "\n" + path);
        return -1;
    }
    ::flock(fd, lockKind);
    return fd;
}
} // namespace

std::string SharedFolder() { return g_shared; }
std::string CommonFolder() { return g_shared + "Common/"; }
std::string LanguageFolder() { return g_language; }
void SetFolders(const std::string& shared, const std::string& language)
{
    g_shared = shared;
    g_language = language;
}
void SetMessageSink(std::function<void(const std::string&)> sink) { g_sink = std::move(sink); }

void Message(const std::string& text)
{
    if (g_sink)
        g_sink(text);
}

std::string ExpandCommon(const std::string& path)
{
    static const std::string marker = "$$COMMON$$\\";
    std::size_t p = path.find(marker);
    if (p == std::string::npos)
        return path;
    std::string rest = path.substr(p + marker.size(), 255);
    for (char& c : rest)
        if (c == '\\')
            c = '/';
    // Confined to the common folder: no absolute part, no ".." step.
    std::string clean;
    std::size_t i = 0;
    while (i <= rest.size()) {
        std::size_t j = rest.find('/', i);
        if (j == std::string::npos)
            j = rest.size();
        std::string part = rest.substr(i, j - i);
        if (!part.empty() && part != "." && part != "..") {
            if (!clean.empty())
                clean += '/';
            clean += part;
        }
        i = j + 1;
    }
    return CommonFolder() + clean;
}

uint32_t Crc(const void* data, std::size_t size)
{
    uint32_t reg = 0xFFFFFFFFu;
    CrcUpdate(data, size, reg);
    return ~reg;
}

void CrcUpdate(const void* data, std::size_t size, uint32_t& reg)
{
    const auto* p = static_cast<const uint8_t*>(data);
    const auto& t = Table();
    for (std::size_t i = 0; i < size; ++i)
        reg = t[(p[i] ^ reg) & 0xFF] ^ (reg >> 8);
}

int OpenRead(const std::string& path) { return OpenWith(path, O_RDONLY, LOCK_SH, {}); }
int OpenWrite(const std::string& path, const std::string& errorPrefix)
{
    return OpenWith(path, O_RDWR, LOCK_EX, errorPrefix);
}
void Close(int fd) { ::close(fd); }

std::string LangText(int, const std::string& fallback) { return fallback; }
std::string LangTextFormat(int, const std::string&, const std::string& fallback) { return fallback; }
bool InputText(const std::string&, const std::string&, std::string&) { return false; }
double Now()
{
    return static_cast<double>(::time(nullptr)) / 86400.0 + 25569.0;
}

} // namespace kv::udata::bridge
