#pragma once
// A length-prefixed byte string of at most N bytes, as stored in records: one length byte, then N
// bytes of text (the bytes after the length are padding). A length above N in a damaged record is
// read as N.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kv {

#pragma pack(push, 1)
template <size_t N> struct ShortString {
    static_assert(N >= 1 && N <= 255);
    uint8_t length = 0;
    char text[N] = {};

    ShortString() = default;
    ShortString(std::string_view s) { assign(s); } // NOLINT: records are filled from literals

    size_t size() const { return std::min<size_t>(length, N); }
    bool empty() const { return size() == 0; }
    bool valid() const { return length <= N; }
    std::string str() const { return std::string(text, size()); }
    // Cuts s to N bytes; the padding is cleared.
    void assign(std::string_view s)
    {
        size_t n = std::min(s.size(), N);
        std::memset(text, 0, N);
        std::memcpy(text, s.data(), n);
        length = static_cast<uint8_t>(n);
    }
    ShortString& operator=(std::string_view s)
    {
        assign(s);
        return *this;
    }
    bool operator==(std::string_view s) const { return std::string_view(text, size()) == s; }
};
#pragma pack(pop)

// The same layout in a raw record field: the length byte, then `capacity` bytes of text.
inline std::string_view ShortStringView(const uint8_t* field, size_t capacity)
{
    return std::string_view(reinterpret_cast<const char*>(field + 1), std::min<size_t>(field[0], capacity));
}

// Stores text cut to `capacity` bytes and clears the padding behind it.
inline void StoreShortString(uint8_t* field, size_t capacity, std::string_view text)
{
    const size_t n = std::min(text.size(), capacity);
    std::memset(field, 0, capacity + 1);
    field[0] = static_cast<uint8_t>(n);
    if (n > 0)
        std::memcpy(field + 1, text.data(), n);
}

} // namespace kv
