#include "fs/boot_sector_fields.h"

#include <gtest/gtest.h>

namespace salvage::fs {
namespace {

// The size bytes of an NTFS boot sector: cluster size at 13, MFT record size
// at 64, index record size at 68. Positive record bytes count clusters,
// negative ones give a power of two in bytes.
TEST(NtfsSizeCodes, DecodeToSectors) {
    struct Case {
        std::uint8_t code;
        std::uint32_t spc;
        std::uint64_t recordSectors;
    };
    const Case cases[] = {
        {0xF6, 8, 2},   // 1024 bytes, whatever the cluster
        {0xF6, 1, 2},   //
        {0xF5, 8, 4},   // 2048 bytes
        {0xF4, 8, 8},   // 4096 bytes
        {0xF7, 8, 1},   // 512 bytes
        {0xF8, 8, 0},   // 256 bytes: less than a sector
        {0x80, 8, 0},   // -128: absurd
        {0x01, 2, 2},   // one cluster of 1024 bytes
        {0x01, 8, 8},   // one cluster of 4096 bytes
        {0x02, 1, 2},   // two clusters of 512 bytes
        {0x00, 8, 0},   //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int{c.code} << std::dec << " spc " << c.spc);
        EXPECT_EQ(ntfsRecordSectors(c.code, c.spc), c.recordSectors);
        EXPECT_EQ(ntfsIndexSectors(c.code, c.spc), c.recordSectors);
    }
}

TEST(NtfsSizeCodes, ClusterSizes) {
    struct Case {
        std::uint8_t code;
        std::uint32_t sectors;
        bool valid;
    };
    const Case cases[] = {
        {0x01, 1, true},     {0x08, 8, true},     {0x80, 128, true},  {0xFF, 2, true},  {0xF8, 256, true},
        {0xF4, 4096, true},  {0xF3, 8192, false}, {0x03, 3, false},   {0x00, 0, false}, {0x81, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int{c.code});
        EXPECT_EQ(ntfsClusterSectors(c.code), c.sectors);
        EXPECT_EQ(validNtfsClusterSectors(ntfsClusterSectors(c.code)), c.valid);
    }
}

TEST(NtfsSizeCodes, OnlyRecordsOfTheSizeTheReadersUseAreAccepted) {
    EXPECT_TRUE(validNtfsRecordSectors(ntfsRecordSectors(0xF6, 8)));
    for (const std::uint8_t code : {std::uint8_t{0xF4}, std::uint8_t{0xF5}, std::uint8_t{0xF7}, std::uint8_t{0x01}})
        EXPECT_FALSE(validNtfsRecordSectors(ntfsRecordSectors(code, 8))) << int{code};
}

}  // namespace
}  // namespace salvage::fs
