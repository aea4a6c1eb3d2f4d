#pragma once
// Small pieces shared by the user, class, result, high-score and tutor files: length-prefixed
// byte strings inside fixed records, and a record-oriented data file that reads and writes whole
// records and reports short reads instead of trusting them.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/data_files.h"

namespace kv {

static_assert(std::endian::native == std::endian::little,
              "the data files are little-endian and are mapped onto records directly");

namespace udata {

// A length-prefixed string of a fixed field size (length byte + Size-1 bytes of capacity).
// Reading clamps a damaged length byte to the capacity.
std::string GetShortString(const uint8_t* field, std::size_t fieldSize);
// Stores at most fieldSize-1 bytes (and at most maxLen when given); the unused tail is zeroed.
void SetShortString(uint8_t* field, std::size_t fieldSize, std::string_view text,
                    std::size_t maxLen = static_cast<std::size_t>(-1));

template <std::size_t N> std::string Get(const uint8_t (&field)[N]) { return GetShortString(field, N); }
template <std::size_t N> void Set(uint8_t (&field)[N], std::string_view text, std::size_t maxLen = N - 1)
{
    SetShortString(field, N, text, maxLen);
}

std::string UpperAscii(std::string_view s);
std::string LowerAscii(std::string_view s);

// The data folder: SharedPath + "Data/"; the results folder below it (both made when missing).
std::string DataFolder();
std::string ResultsFolder();

// Shows a plain message through the dialogs wrapper.
void ShowMessage(const std::string& text);

// The standard CRC-32 of a buffer, and feeding more bytes into a running register
// (no new start value, no final inversion).
uint32_t CrcOf(const void* data, std::size_t size);
void CrcFeed(const void* data, std::size_t size, uint32_t& reg);

// Read access to an existing file only: never creates anything (a missing file gives a closed file).
DataFile OpenExistingForRead(const std::string& path);
// Writes all n bytes at the current position; false on any failure.
bool WriteAll(DataFile& file, const void* data, int64_t n);

bool FileExists(const std::string& path);
bool EnsureFolder(const std::string& folder);

} // namespace udata
} // namespace kv
