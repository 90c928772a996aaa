// What the Deep Search FAT sweep takes a sector for: boot sectors of both
// FAT kinds, and the inside of a directory without its "." and "..".

#include "fs/fat/deep_sector_tests.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "fs/fat/fat_test_builders.h"

namespace salvage::fs {
namespace {

using test::put16;
using test::put32;
using Bytes = std::array<std::uint8_t, 512>;

// Only the fields set here are non-zero. Byte 16, the number of FATs, stays 0, yet the geometry
// expected below counts two FATs.
Bytes bootSector(bool fat32, std::uint8_t spc, std::uint16_t reserved, std::uint32_t spf, std::uint16_t small,
                 std::uint32_t large) {
    Bytes b{};
    b[13] = spc;
    put16(b.data() + 14, reserved);
    put16(b.data() + 19, small);
    put32(b.data() + 32, large);
    if (fat32) {
        // FAT32 keeps its sectors per FAT in 32 bits here; the FAT16 branch has 16 bits at offset
        // 22, so a larger value would be cut.
        put32(b.data() + 36, spf);
        put32(b.data() + 44, 2);
        std::memcpy(b.data() + 82, "FAT32   ", 8);
    } else {
        put16(b.data() + 17, 512);  // root entries: 32 sectors
        put16(b.data() + 22, static_cast<std::uint16_t>(spf));
        std::memcpy(b.data() + 54, "FAT16   ", 8);
    }
    b[510] = 0x55;
    b[511] = 0xAA;
    return b;
}

TEST(DeepBootSector, GeometryOfBothKindsAtTheSectorItWasRead) {
    // FAT32 at sector 2048: 32 reserved, 536 sectors per FAT, 1 per cluster.
    const auto fat32 = bootSectorRow(bootSector(true, 1, 32, 536, 0, 69632), 2048);
    ASSERT_TRUE(fat32);
    EXPECT_EQ(fat32->PartType, FileSystemKind::Fat32);
    // Cluster 0 is a virtual origin: data begins with cluster 2 at 3152, and two clusters of one
    // sector back from there gives 3150.
    EXPECT_EQ(fat32->Cluster0Start, 2048u + 32 + 2 * 536 - 2);
    EXPECT_EQ(fat32->firstFAT, 2080u);
    EXPECT_EQ(fat32->secondFAT, 2616u);
    // For FAT32 this is a cluster number, taken from offset 44; for FAT16 below it is an absolute
    // sector, 1092.
    EXPECT_EQ(fat32->RootStart, 2u);
    // An absolute end on the disk, 71680, not the volume's own length.
    EXPECT_EQ(fat32->TotalSectors, 2048u + 69632);

    // FAT16 of a small volume: the total is the 16-bit field, 32 root sectors.
    const auto fat16 = bootSectorRow(bootSector(false, 4, 4, 32, 32768, 0), 1024);
    ASSERT_TRUE(fat16);
    EXPECT_EQ(fat16->PartType, FileSystemKind::Fat16);
    EXPECT_EQ(fat16->RootSectors, 32u);
    EXPECT_EQ(fat16->RootStart, 1024u + 4 + 64);
    // The 8 is two clusters of 4 sectors: data begins at 1124, so cluster 0 falls at 1116.
    EXPECT_EQ(fat16->Cluster0Start, 1024u + 4 + 32 + 64 - 8);
    EXPECT_EQ(fat16->TotalSectors, 1024u + 32768);
}

TEST(DeepBootSector, SectorsThatCannotDescribeAVolumeAreSkipped) {
    Bytes unsigned_ = bootSector(true, 1, 32, 536, 0, 69632);
    unsigned_[511] = 0;
    Bytes noLabel = bootSector(true, 1, 32, 536, 0, 69632);
    // Overwrites the "3" of the label at 82, leaving the signature and geometry valid.
    noLabel[85] = 'X';
    struct Case {
        const char* what;
        Bytes bytes;
        std::uint64_t sector;
    } cases[] = {
        {"no boot signature", unsigned_, 2048},
        {"no FAT label", noLabel, 2048},
        {"no cluster size", bootSector(true, 0, 32, 536, 0, 69632), 2048},
        {"cluster 0 before the disk", bootSector(false, 64, 0, 1, 0, 100), 0},
    };
    // In the last case data would begin at sector 34 (2 FAT and 32 root sectors), and going back 2
    // * 64 gives -94.
    for (const auto& c : cases) EXPECT_FALSE(bootSectorRow(c.bytes, c.sector)) << c.what;
}

// Entries: `attrs` gives entry k's attribute byte; names are filled so that
// no entry marks the directory's end.
Bytes directorySector(std::initializer_list<std::uint8_t> attrs) {
    Bytes b{};
    for (unsigned k = 0; k < 16; ++k) b[32 * k] = 'A';
    unsigned k = 0;
    for (std::uint8_t a : attrs) b[32 * k++ + 11] = a;
    // Set in the first entry alone: entry 2 of longNames has 0 here and is still the expected
    // answer.
    b[13] = 100;  // creation tenths
    return b;
}

TEST(DeepOrphanSector, WhichSectorsLookLikeTheInsideOfADirectory) {
    Bytes plain = directorySector({0x20, 0x20, 0x10});
    Bytes longNames = directorySector({0x0F, 0x0F, 0x20, 0x0F, 0x20});
    Bytes endMark = directorySector({0x20, 0x20, 0x20});
    // Entry 4, so inside the six entries that the case is about.
    endMark[32 * 4] = 0;
    Bytes badTenths = directorySector({0x20, 0x20});
    badTenths[13] = 0;
    Bytes caseByte = directorySector({0x20, 0x20});
    caseByte[12] = 0x08;
    Bytes deletedRun = directorySector({0x20, 0x10});
    deletedRun[13] = 0;
    // Marks entries 0 to 2 as deleted while the tenths stay at 0, the value that gets badTenths
    // refused.
    deletedRun[0] = deletedRun[32] = deletedRun[64] = 0xE5;
    // Entries 1 to 4 are all folders, so the file in entry 0 has no support.
    Bytes lonely = directorySector({0x20, 0x10, 0x10, 0x10, 0x10});
    Bytes folderFirst = directorySector({0x10, 0x20});

    struct Case {
        const char* what;
        Bytes bytes;
        std::optional<unsigned> entry;
    } cases[] = {
        {"file entries", plain, 0u},
        {"long-name parts first: the first short entry", longNames, 2u},
        {"an end mark among the first six entries", endMark, std::nullopt},
        {"creation tenths out of range", badTenths, std::nullopt},
        {"a case byte in the first entry", caseByte, std::nullopt},
        {"three deleted entries make up for a failed test", deletedRun, 0u},
        {"no file or long-name entry among the next four", lonely, std::nullopt},
        {"a folder entry first", folderFirst, std::nullopt},
    };
    // Entry 0 is a valid answer, distinct from the nullopt of a refused sector.
    for (const auto& c : cases) EXPECT_EQ(orphanEntry(c.bytes), c.entry) << c.what;
}

}  // namespace
}  // namespace salvage::fs
