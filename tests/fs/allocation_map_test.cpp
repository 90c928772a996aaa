// The three allocation maps on bytes built in memory: which clusters a FAT,
// an exFAT allocation bitmap and an NTFS volume bitmap mark in use, and what
// none of them can tell.

#include <gtest/gtest.h>

#include <map>

#include "fs/exfat/exfat_allocation_bitmap.h"
#include "fs/fat/fat_allocation.h"
#include "fs/fat/memory_sector_source.h"
#include "fs/ntfs/ntfs_record.h"
#include "fs/ntfs/ntfs_volume_bitmap.h"
#include "fs/ntfs/ntfs_record_builder.h"

namespace salvage::fs {
namespace {

TEST(FatAllocation, AnyNonZeroCellIsInUse) {
    test::MemorySectorSource disk;
    constexpr std::uint64_t kFat = 32;
    disk.setFat32(kFat, 0, 0x0FFFFFF8);  // the media mark
    disk.setFat32(kFat, 1, 0x0FFFFFFF);
    disk.setFat32(kFat, 10, 11);  // a chain 10 -> 11 -> end
    disk.setFat32(kFat, 11, 0x0FFFFFFF);
    disk.setFat32(kFat, 20, 0x0FFFFFF7);  // a bad cluster
    disk.setFat32(kFat, 30, 0xF0000000);  // only the ignored top bits set: free
    const FatAllocation map(disk, FatCellWidth::Bits32, 4, kFat);
    struct Case {
        std::uint64_t first, count;
        std::optional<bool> inUse;
    };
    const Case cases[] = {
        {2, 8, false},  {5, 6, true},         {11, 1, true},           {12, 8, false},        {20, 1, true},
        {30, 1, false}, {0, 4, std::nullopt}, {500, 20, std::nullopt}, {10, 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(map.anyInUse(c.first, c.count), c.inUse) << c.first << "+" << c.count;
}

// Cell 0 carries the media descriptor with every other bit set; a table
// without it (wiped, or sectors that are no FAT) tells nothing, so nothing
// is read around clusters it seems to mark.
TEST(FatAllocation, ATableWithoutTheMediaMarkTellsNothing) {
    struct Case {
        FatCellWidth width;
        std::uint32_t cell0;
        bool known;
    } cases[] = {
        {FatCellWidth::Bits32, 0x0FFFFFF8, true},  {FatCellWidth::Bits32, 0xFFFFFFF0, true},
        {FatCellWidth::Bits32, 0x00000000, false}, {FatCellWidth::Bits32, 0x0FFFFF08, false},
        {FatCellWidth::Bits32, 0x0000FFF8, false}, {FatCellWidth::Bits16, 0xFFF8, true},
        {FatCellWidth::Bits16, 0x00F8, false},     {FatCellWidth::Bits16, 0x0000, false},
    };
    for (const auto& c : cases) {
        test::MemorySectorSource disk;
        if (c.width == FatCellWidth::Bits32) {
            disk.setFat32(32, 0, c.cell0);
            disk.setFat32(32, 5, 6);
        } else {
            disk.setFat16(32, 0, static_cast<std::uint16_t>(c.cell0));
            disk.setFat16(32, 5, 6);
        }
        const FatAllocation map(disk, c.width, 4, 32);
        EXPECT_EQ(map.anyInUse(5, 1), c.known ? std::optional<bool>(true) : std::nullopt) << std::hex << c.cell0;
        EXPECT_EQ(map.anyInUse(6, 1), c.known ? std::optional<bool>(false) : std::nullopt) << std::hex << c.cell0;
    }
    test::MemorySectorSource unreadable;
    unreadable.unreadable.insert(32);
    EXPECT_EQ(FatAllocation(unreadable, FatCellWidth::Bits32, 4, 32).anyInUse(200, 1), std::nullopt);
}

TEST(ExfatAllocationBitmap, BitNMarksClusterNPlusTwo) {
    const std::vector<std::uint8_t> bits = {0b0000'0101, 0b1000'0000};
    struct Case {
        std::uint64_t cluster;
        std::optional<bool> inUse;
    };
    const Case cases[] = {{2, true}, {3, false}, {4, true}, {9, false}, {17, true}, {16, false},
                          {18, std::nullopt}, {1, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(exfat::bitmapBit(bits, c.cluster), c.inUse) << c.cluster;
}

// $Bitmap in runs: clusters 100-101 hold its first 2 KiB, 300 the rest.
TEST(NtfsVolumeBitmap, ReadAlongTheRecordsRuns) {
    constexpr std::uint32_t kClusterBytes = 1024;
    const std::uint64_t size = 2500;
    // Runs: 2 clusters at 100, then 1 cluster at 100 + 200.
    salvage::test::NtfsRecordBuilder record;
    record.nonResident(ntfs::kAttrData, size, {0x11, 0x02, 0x64, 0x21, 0x01, 0xC8, 0x00});
    std::map<std::uint64_t, std::uint8_t> fill = {{100, 0xAA}, {101, 0xBB}, {300, 0xCC}};
    std::vector<std::uint64_t> read;
    const auto bits = ntfs::volumeBitmapFromRecord(
        record.fixed(), 1 << 20,
        [&](std::uint64_t cluster, std::uint64_t count, std::uint8_t* out) {
            for (std::uint64_t i = 0; i < count; ++i) {
                read.push_back(cluster + i);
                std::fill(out + i * kClusterBytes, out + (i + 1) * kClusterBytes, fill[cluster + i]);
            }
            return true;
        },
        kClusterBytes);
    ASSERT_EQ(bits.size(), size);
    EXPECT_EQ(read, (std::vector<std::uint64_t>{100, 101, 300}));
    EXPECT_EQ(bits[0], 0xAA);
    EXPECT_EQ(bits[1024], 0xBB);
    EXPECT_EQ(bits[2499], 0xCC);

    // Larger than allowed, a failed read, or no data attribute: nothing.
    auto never = [](std::uint64_t, std::uint64_t, std::uint8_t*) { return false; };
    EXPECT_TRUE(ntfs::volumeBitmapFromRecord(record.fixed(), 1000, never, kClusterBytes).empty());
    EXPECT_TRUE(ntfs::volumeBitmapFromRecord(record.fixed(), 1 << 20, never, kClusterBytes).empty());
    salvage::test::NtfsRecordBuilder empty;
    EXPECT_TRUE(ntfs::volumeBitmapFromRecord(empty.fixed(), 1 << 20, never, kClusterBytes).empty());

    // A small volume keeps its bitmap resident.
    salvage::test::NtfsRecordBuilder resident;
    resident.residentData(std::string("\x0F\x01", 2));
    const auto small = ntfs::volumeBitmapFromRecord(resident.fixed(), 1 << 20, never, kClusterBytes);
    EXPECT_EQ(small, (std::vector<std::uint8_t>{0x0F, 0x01}));
}

}  // namespace
}  // namespace salvage::fs
