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

// Records of 1024 bytes, and of 4096 bytes (one 4 KiB cluster of a volume of
// 4096-byte sectors); no other size.
TEST(NtfsSizeCodes, OnlyRecordsOfTheSizeTheReadersUseAreAccepted) {
    const struct {
        std::uint8_t code;
        std::uint32_t spc;
        bool valid;
    } cases[] = {
        {0xF6, 8, true},  {0xF4, 8, true},  {0x01, 8, true},   {0x01, 2, true},
        {0xF5, 8, false}, {0xF7, 8, false}, {0x01, 16, false}, {0x02, 8, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validNtfsRecordSectors(ntfsRecordSectors(c.code, c.spc)), c.valid) << int{c.code} << " " << c.spc;
}

TEST(NtfsSizeCodes, SectorsOfMoreThan512BytesCountAsSeveralUnits) {
    const struct {
        std::uint16_t bytesPerSector;
        std::uint32_t units;
    } cases[] = {{512, 1}, {1024, 2}, {2048, 4}, {4096, 8}, {0, 1}, {8192, 1}, {3000, 1}};
    for (const auto& c : cases) EXPECT_EQ(sectorUnitsOf(c.bytesPerSector), c.units) << c.bytesPerSector;
}

}  // namespace
}  // namespace salvage::fs
