/*
 * Checks how byte counts and file-system names become display text, how a file system is guessed
 * from a sector range, and how DiskTable keeps partitions by disk number and slot. The free guess
 * function sees only the range, while the DiskTable member prefers a type already added for that
 * slot.
 */
#include "storage/fs_names.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "storage/disk_table.h"
#include "storage/format_size.h"

namespace salvage::storage {
namespace {

TEST(FormatSize, TableOfByteCounts) {
    // From KB up the number is padded to six characters, so 1024.00 overflows the width by one.
    // 8004829184 / 2^30 = 7.455, shown as 7.46.
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {0, "0 Byte"},
        {512, "512 Byte"},
        {1023, "1023 Byte"},
        {1024, "  1.00 KB"},
        {1048575, "1024.00 KB"},  // below 1 MiB the value stays in KB
        {1048576, "  1.00 MB"},
        {8004829184ull, "  7.46 GB"},
        {1536ull * 1024 * 1024, "  1.50 GB"},
        {1ull << 40, "  1.00 TB"},
        {~0ull, " 16.00 EB"},  // no wrap-around near 2^64
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(formatSize(bytes), text) << bytes;
    EXPECT_EQ(formatSizeTrimmed(8004829184ull), "7.46 GB");
}

TEST(FsNames, NormalizeFsName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"FAT", "FAT16"},   {" FAT ", "FAT16"},   {"FAT16", "FAT16"},  {"FAT32", "FAT32"}, {"NTFS", "NTFS"},
        {"exFAT", "exFAT"}, {"EXFAT", "Unknown"}, {"FATX", "Unknown"}, {"", "Unknown"},    {"ext4", "Unknown"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalizeFsName(in), out) << in;
}

TEST(FsNames, GuessFsBySizeAndTheKnownTypeFirst) {
    EXPECT_EQ(guessFsBySize(0, 2047), "Unknown");
    EXPECT_EQ(guessFsBySize(100, 100 + 2048), "FAT32");
    // The size is end minus start: 2048 sectors is the least that gets a guess, and 73,400,320 (35
    // GiB in 512-byte sectors) is the first to give NTFS.
    EXPECT_EQ(guessFsBySize(0, 35ull * 2 * 1024 * 1024 - 1), "FAT32");
    EXPECT_EQ(guessFsBySize(0, 35ull * 2 * 1024 * 1024), "NTFS");
    EXPECT_EQ(guessFsBySize(5000, 10), "Unknown");  // a reversed range has no size

    DiskTable table;
    table.add(3, "exFAT", 2048, 4096);
    // Slot 0 holds exFAT, which wins although 100 sectors alone would give Unknown; slot 1 is
    // empty, so 4096 sectors decide.
    EXPECT_EQ(table.guessFsBySize(3, 0, 100, 0), "exFAT");
    EXPECT_EQ(table.guessFsBySize(3, 0, 4096, 1), "FAT32");
}

TEST(FsNames, ItemTextRules) { EXPECT_EQ(partitionItemText(2, "NTFS"), "Partition - 2 ( NTFS )"); }

TEST(DiskTable, HoldsFiftyPartitionsPerDiskAndResets) {
    DiskTable table;
    // add returns the slot it filled, counted from 0; disk 25 is the highest number accepted.
    for (std::uint32_t i = 0; i < kPartitionsPerDisk; ++i) ASSERT_EQ(table.add(25, "FAT16", i, i + 1), i);
    EXPECT_EQ(table.add(25, "FAT16", 99, 100), std::nullopt);
    EXPECT_EQ(table.add(26, "FAT16", 0, 1), std::nullopt);
    EXPECT_EQ(table.add(-1, "FAT16", 0, 1), std::nullopt);
    EXPECT_EQ(table.entry(25, 49)->startSector, 49u);
    EXPECT_EQ(table.entry(25, 49)->partitionNumber, 49u);
    EXPECT_EQ(table.entry(25, 50), std::nullopt);
    table.reset();
    EXPECT_EQ(table.partitionCount(25), 0u);
    EXPECT_EQ(table.partitionType(25, 0), "");
}

}  // namespace
}  // namespace salvage::storage
