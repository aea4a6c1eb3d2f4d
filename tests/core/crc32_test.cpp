/*
 * Checks the CRC-32 helpers against known values: one-pass buffer sums, a register updated in
 * pieces, and two file forms, FileCrcAndSize giving the standard value with size and error code,
 * FileCrc32 its complement.
 */
#include "core/crc32.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace kv {
namespace {

TEST(Crc32, StandardValues)
{
    EXPECT_EQ(Crc32OfBuffer("abc", 3), 0x352441C2u);
    EXPECT_EQ(Crc32OfBuffer("123456789", 9), 0xCBF43926u); // the check value of CRC-32
    EXPECT_EQ(Crc32OfBuffer("", 0), 0x00000000u);
}

TEST(Crc32, UpdateInPiecesEqualsOnePass)
{
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    // The register starts all ones and stays uncomplemented between calls; only the final result
    // is complemented.
    uint32_t reg = 0xFFFFFFFFu;
    Crc32Update(data.data(), reg, 1);
    Crc32Update(data.data() + 1, reg, 600);
    // 1 + 600 + 399 covers all 1000 bytes.
    Crc32Update(data.data() + 601, reg, 399);
    Crc32Update(data.data(), reg, 0); // nothing
    EXPECT_EQ(~reg, Crc32OfBuffer(data.data(), static_cast<int64_t>(data.size())));
}

TEST(Crc32, FileFormsAndErrors)
{
    QTemporaryDir dir;
    std::string abc = dir.path().toStdString() + "/abc.bin";
    std::ofstream(abc, std::ios::binary) << "abc";
    uint32_t crc = 0;
    int64_t size = -1;
    // Nonzero starting values show that a successful call writes both size and error.
    uint16_t error = 9;
    FileCrcAndSize(abc, crc, size, error);
    EXPECT_EQ(crc, 0x352441C2u);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(FileCrc32(abc, crc));
    // ~0x352441C2 is 0xCADBBE3D; an empty file therefore gives ~0, 0xFFFFFFFF.
    EXPECT_EQ(crc, 0xCADBBE3Du); // the complemented form used by the export package

    std::string empty = dir.path().toStdString() + "/empty.bin";
    std::ofstream(empty, std::ios::binary).flush();
    EXPECT_TRUE(FileCrc32(empty, crc));
    EXPECT_EQ(crc, 0xFFFFFFFFu);

    std::string missing = dir.path().toStdString() + "/missing.bin";
    FileCrcAndSize(missing, crc, size, error);
    // An unopenable file gives error 1 and size 0.
    EXPECT_EQ(error, 1);
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(FileCrc32(missing, crc));
    EXPECT_EQ(crc, 0xFFFFFFFFu);                            // the value of an empty input
    EXPECT_FALSE(FileCrc32(dir.path().toStdString(), crc)); // a folder cannot be read as a file
}

} // namespace
} // namespace kv
