#pragma once
// CRC-32 of IEEE 802.3 (reflected, polynomial $EDB88320): guards user, result and high-score records
// and the export packages.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kv {

// Feeds size bytes through the table into crc (no start value, no final inversion). size < 1 does nothing.
void Crc32Update(const void* buffer, uint32_t& crc, int64_t size);
// The standard CRC-32 of the buffer ("abc" -> $352441C2).
uint32_t Crc32OfBuffer(const void* buffer, int64_t size);
// Reads the whole file: crc := its standard CRC-32, size := its length, error := 0; when the file
// cannot be read: crc := 0 (the CRC of no bytes), size := 0, error := 1.
void FileCrcAndSize(const std::string& fileName, uint32_t& crc, int64_t& size, uint16_t& error);
// The complement of the standard CRC-32 of the file (the register before the final inversion):
// a file holding "abc" gives $CADBBE3D. The export package and its import use this form.
// False (and crc = $FFFFFFFF) when the file cannot be read.
bool FileCrc32(const std::string& fileName, uint32_t& crc);

} // namespace kv
