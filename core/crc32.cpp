/*
 * Computes the reflected CRC-32 with a 256-entry table built at compile time. Crc32Update folds
 * bytes through a running register, Crc32OfBuffer adds the all-ones start value and final
 * inversion, and FileCrcAndSize streams a file through the same register in 64 KiB reads.
 * FileCrc32 inverts once more to return the register before the final inversion.
 */
#include "core/crc32.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace kv {

namespace {
constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr std::array<uint32_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x77073096u);
} // namespace

void Crc32Update(const void* buffer, uint32_t& crc, int64_t size)
{
    const auto* p = static_cast<const uint8_t*>(buffer);
    uint32_t c = crc;
    for (int64_t i = 0; i < size; ++i)
        c = kTable[(p[i] ^ c) & 0xFF] ^ (c >> 8);
    crc = c;
}

uint32_t Crc32OfBuffer(const void* buffer, int64_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    Crc32Update(buffer, crc, size);
    return ~crc;
}

void FileCrcAndSize(const std::string& fileName, uint32_t& crc, int64_t& size, uint16_t& error)
{
    crc = 0;
    size = 0;
    error = 1;
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    uint32_t reg = 0xFFFFFFFFu;
    int64_t total = 0;
    std::vector<uint8_t> buf(1 << 16);
    for (;;) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0) {
            // An interrupted read is retried; any other error returns with the failure values
            // already set above.
            if (errno == EINTR)
                continue;
            ::close(fd);
            return;
        }
        if (n == 0)
            break;
        Crc32Update(buf.data(), reg, n);
        total += n;
    }
    ::close(fd);
    crc = ~reg;
    size = total;
    error = 0;
}

bool FileCrc32(const std::string& fileName, uint32_t& crc)
{
    int64_t size = 0;
    uint16_t error = 0;
    FileCrcAndSize(fileName, crc, size, error);
    // On failure crc is 0, so this inversion yields $FFFFFFFF.
    crc = ~crc;
    return error == 0;
}

} // namespace kv
