#include "storage/partition_listing.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "storage/disk_image_builder.h"
#include "support/test_support.h"

namespace salvage::storage {
namespace {

using test::TempDir;

constexpr std::uint64_t kDiskSectors = 131072;  // 64 MiB

using Row = std::tuple<std::string, std::uint64_t, std::uint64_t, PartitionOrigin>;

std::vector<Row> rows(const std::vector<ListedPartition>& parts) {
    std::vector<Row> out;
    for (const auto& p : parts) out.emplace_back(p.fileSystem, p.startSector, p.endSector, p.origin);
    return out;
}

constexpr auto kPrimary = PartitionOrigin::Primary;
constexpr auto kLogical = PartitionOrigin::Logical;
constexpr auto kGpt = PartitionOrigin::Gpt;

class PartitionListingTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string image = dir.file("disk.img");

    std::vector<Row> list(std::uint64_t total = kDiskSectors, std::uint32_t capacity = kPartitionsPerDisk) {
        return rows(listPartitions(test::fileSectorRead(image), total, capacity));
    }
};

TEST_F(PartitionListingTest, PrimariesNamedBySignatureThenByTypeByte) {
    test::makeSparseImage(image, kDiskSectors);
    test::sfdisk(image,
                 "label: dos\n"
                 "start=2048, size=20480, type=c\n"
                 "start=22528, size=20480, type=83\n"  // Linux: not listed
                 "start=43008, size=20480, type=7\n"
                 "start=63488, size=20480, type=6\n");  // no signature: FAT16 from the type
    test::stampFat32(image, 2048);
    test::stampNtfs(image, 43008);
    EXPECT_EQ(list(), (std::vector<Row>{{"FAT32", 2048, 22528, kPrimary},
                                        {"NTFS", 43008, 63488, kPrimary},
                                        {"FAT16", 63488, 83968, kPrimary}}));
}

// A disk of 4096-byte sectors: its table counts those, the listing 512-byte
// units.
TEST_F(PartitionListingTest, PrimariesOfADiskWithLargerSectorsAreListedInUnits) {
    test::makeSparseImage(image, kDiskSectors);
    test::sfdisk(image,
                 "label: dos\n"
                 "start=256, size=2560, type=c\n"
                 "start=2816, size=2560, type=7\n");
    test::stampFat32(image, 256 * 8);
    test::stampNtfs(image, 2816 * 8);
    EXPECT_EQ(rows(listPartitions(test::fileSectorRead(image), kDiskSectors, kPartitionsPerDisk, 4096)),
              (std::vector<Row>{{"FAT32", 2048, 22528, kPrimary}, {"NTFS", 22528, 43008, kPrimary}}));
}

TEST_F(PartitionListingTest, ExtendedChainListsLogicalsAfterPrimariesFromTheirOwnRecords) {
    test::makeSparseImage(image, kDiskSectors);
    test::sfdisk(image,
                 "label: dos\n"
                 "start=2048, size=10240, type=1\n"  // FAT12 primary: not listed
                 "start=12288, size=10240, type=6\n"
                 "start=22528, size=90000, type=5\n"
                 "start=24576, size=10240, type=b\n"
                 "start=36864, size=10240, type=7\n"
                 "start=49152, size=10240, type=1\n");  // FAT12 in the chain: FAT16
    test::stampFat12(image, 2048);
    test::stampFat16(image, 12288);
    test::stampFat32(image, 24576);
    test::stampExfat(image, 36864);
    test::stampFat12(image, 49152);
    EXPECT_EQ(list(), (std::vector<Row>{{"FAT16", 12288, 22528, kPrimary},
                                        {"FAT32", 24576, 34816, kLogical},
                                        {"exFAT", 36864, 47104, kLogical},
                                        {"FAT16", 49152, 59392, kLogical}}));

    // The second boot record (sector 34816) links back to the first: the walk
    // stops at the repeat instead of circling.
    test::patchLe32(image, 34816 * 512 + 446 + 16 + 8, 0);
    EXPECT_EQ(list(), (std::vector<Row>{{"FAT16", 12288, 22528, kPrimary},
                                        {"FAT32", 24576, 34816, kLogical},
                                        {"exFAT", 36864, 47104, kLogical}}));
    // A record that links to itself.
    test::patchLe32(image, 22528 * 512 + 446 + 16 + 8, 0);
    EXPECT_EQ(list().size(), 2u);
}

TEST_F(PartitionListingTest, ChainLongerThanTheTableStopsWhenTheTableIsFull) {
    test::makeSparseImage(image, kDiskSectors);
    constexpr std::uint64_t base = 2048;
    // MBR: one extended (0x0F) partition over the rest of the disk.
    test::patchBytes(image, 446 + 4, std::vector<std::uint8_t>{0x0F});
    test::patchLe32(image, 446 + 8, base);
    test::patchLe32(image, 446 + 12, kDiskSectors - base);
    test::patchBytes(image, 510, std::vector<std::uint8_t>{0x55, 0xAA});
    // 60 boot records 100 sectors apart, each with a 40-sector FAT16 (0x06)
    // partition 50 sectors after it and a link to the next.
    for (std::uint64_t i = 0; i < 60; ++i) {
        const std::uint64_t record = (base + i * 100) * 512;
        test::patchBytes(image, record + 446 + 4, std::vector<std::uint8_t>{0x06});
        test::patchLe32(image, record + 446 + 8, 50);
        test::patchLe32(image, record + 446 + 12, 40);
        test::patchBytes(image, record + 446 + 16 + 4, std::vector<std::uint8_t>{0x05});
        test::patchLe32(image, record + 446 + 16 + 8, static_cast<std::uint32_t>((i + 1) * 100));
        test::patchLe32(image, record + 446 + 16 + 12, 100);
    }
    const auto listed = list();
    ASSERT_EQ(listed.size(), kPartitionsPerDisk);
    EXPECT_EQ(listed.front(), (Row{"FAT16", base + 50, base + 90, kLogical}));
    EXPECT_EQ(listed.back(), (Row{"FAT16", base + 49 * 100 + 50, base + 49 * 100 + 90, kLogical}));
    EXPECT_EQ(list(kDiskSectors, 7).size(), 7u);
}

TEST_F(PartitionListingTest, EntryNearTheDiskEndEndsTheListing) {
    test::makeSparseImage(image, kDiskSectors);
    test::sfdisk(image,
                 "label: dos\n"
                 "start=2048, size=10240, type=c\n"
                 "start=121072, size=9000, type=c\n"  // 10,000 sectors before the end
                 "start=20480, size=10240, type=c\n");
    for (std::uint64_t s : {2048, 121072, 20480}) test::stampFat32(image, s);
    EXPECT_EQ(list(), (std::vector<Row>{{"FAT32", 2048, 12288, kPrimary}}));
    // On a disk 24,576 sectors longer the second entry is far enough from the end.
    EXPECT_EQ(list(kDiskSectors + 14576).size(), 3u);
}

TEST_F(PartitionListingTest, GptSkipsMicrosoftReservedAndKeepsTheInclusiveEnd) {
    test::makeSparseImage(image, kDiskSectors);
    test::sgdisk(image, "-o -n 1:2048:+16M -t 1:0C01 -n 2:0:+20M -t 2:0700 -n 3:0:+4M -t 3:0700 -n 4:0:+4M -t 4:0700");
    // Partition 1 (reserved) even with a boot signature is not listed; 3 has no signature.
    test::stampNtfs(image, 2048);
    test::stampNtfs(image, 34816);
    test::stampFat32(image, 83968);
    EXPECT_EQ(list(), (std::vector<Row>{{"NTFS", 34816, 75775, kGpt}, {"FAT32", 83968, 92159, kGpt}}));
}

TEST_F(PartitionListingTest, GptEntriesFollowTheHeaderElseTheFixedSectors) {
    test::makeSparseImage(image, kDiskSectors);
    // The entry array moved to sector 4096: sectors 2 to 33 stay empty.
    test::sgdisk(image, "-o -j 4096 -n 1:8192:+8M -t 1:0700");
    test::stampNtfs(image, 8192);
    EXPECT_EQ(list(), (std::vector<Row>{{"NTFS", 8192, 24575, kGpt}}));
    // A header with a wrong checksum is not trusted: the fixed sectors hold nothing.
    test::patchBytes(image, 512 + 16, std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x00});
    EXPECT_TRUE(list().empty());
}

// What a table says past the disk's end is not there to be read: each kind of
// entry is cut to the disk, keeping what the table said, and a logical
// partition that starts past the end is left out.
TEST_F(PartitionListingTest, PartitionsRunningPastTheDiskEndAreCutToIt) {
    struct Listed {
        Row row;
        std::uint64_t tableEnd;
    };
    auto listedWithTableEnds = [&] {
        std::vector<Listed> out;
        for (const auto& p : listPartitions(test::fileSectorRead(image), kDiskSectors, kPartitionsPerDisk))
            out.push_back({{p.fileSystem, p.startSector, p.endSector, p.origin}, p.tableEndSector});
        return out;
    };
    auto expect = [&](const std::vector<Listed>& want) {
        const auto got = listedWithTableEnds();
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].row, want[i].row) << i;
            EXPECT_EQ(got[i].tableEnd, want[i].tableEnd) << i;
        }
    };

    // A primary whose count runs 2^31 sectors on, and one that fits.
    test::makeSparseImage(image, kDiskSectors);
    test::sfdisk(image, "label: dos\nstart=2048, size=10240, type=c\nstart=12288, size=10240, type=6\n");
    test::stampFat32(image, 2048);
    test::stampFat16(image, 12288);
    test::patchLe32(image, 446 + 12, 0x80000000u);
    expect({{{"FAT32", 2048, kDiskSectors, kPrimary}, 2048 + 0x80000000ull}, {{"FAT16", 12288, 22528, kPrimary}, 0}});

    // A disk cut short: its primary starts fewer sectors before the (new)
    // end than the tail rule allows, but runs past it, so it is listed; one
    // that ends there is not.
    const std::uint64_t nearEnd = kDiskSectors - 8192;
    test::makeSparseImage(image, kDiskSectors);
    test::sfdisk(image, "label: dos\nstart=" + std::to_string(nearEnd) + ", size=8192, type=6\n");
    test::stampFat16(image, nearEnd);
    EXPECT_TRUE(listedWithTableEnds().empty());
    test::patchLe32(image, 446 + 12, 16384);
    expect({{{"FAT16", nearEnd, kDiskSectors, kPrimary}, nearEnd + 16384}});

    // Extended chain: the first logical runs past the end, the second starts
    // there.
    test::makeSparseImage(image, kDiskSectors);
    test::sfdisk(image,
                 "label: dos\n"
                 "start=2048, size=120000, type=5\n"
                 "start=4096, size=10240, type=b\n"
                 "start=16384, size=10240, type=6\n");
    test::stampFat32(image, 4096);
    test::stampFat16(image, 16384);
    const std::uint64_t secondRecord = 14336;  // sfdisk's boot record in front of the second logical
    ASSERT_EQ(listedWithTableEnds().size(), 2u);
    test::patchLe32(image, 2048 * 512 + 446 + 12, 200000);  // first logical: 2048 + 2048 + 200,000
    test::patchLe32(image, secondRecord * 512 + 446 + 8, static_cast<std::uint32_t>(kDiskSectors));
    expect({{{"FAT32", 4096, kDiskSectors, kLogical}, 4096 + 200000}});

    // GPT: the last sector (inclusive) is cut to the disk's last sector.
    test::makeSparseImage(image, kDiskSectors);
    test::sgdisk(image, "-o -n 1:2048:+16M -t 1:0700");
    test::stampNtfs(image, 2048);
    const std::uint64_t entries = 2 * 512;  // the first entry, in sector 2
    test::patchLe32(image, entries + 40, 0xFFFFFFF0u);
    expect({{{"NTFS", 2048, kDiskSectors - 1, kGpt}, 0xFFFFFFF0u}});
}

TEST_F(PartitionListingTest, DisksWithoutATableListNothing) {
    // A superfloppy: a FAT32 boot sector in sector 0, boot code where the entries would be.
    test::makeSparseImage(image, kDiskSectors);
    auto r = test::runCommand("mkfs.vfat -F 32 --invariant " + test::shellQuote(image));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(list().empty());

    // No boot signature.
    test::makeSparseImage(image, kDiskSectors);
    test::sfdisk(image, "label: dos\nstart=2048, size=10240, type=c\n");
    test::stampFat32(image, 2048);
    EXPECT_EQ(list().size(), 1u);
    test::patchBytes(image, 510, std::vector<std::uint8_t>{0x55, 0x00});
    EXPECT_TRUE(list().empty());

    // Sector 0 cannot be read.
    test::makeSparseImage(image, 0);
    EXPECT_TRUE(list().empty());
}

TEST(WantsFatParams, OnlyMbrFatPartitions) {
    EXPECT_TRUE(wantsFatParams({"FAT16", 0, 1, kPrimary, {}, 0}));
    EXPECT_TRUE(wantsFatParams({"FAT32", 0, 1, kLogical, {}, 0}));
    EXPECT_FALSE(wantsFatParams({"FAT32", 0, 1, kGpt, {}, 0}));
    EXPECT_FALSE(wantsFatParams({"NTFS", 0, 1, kPrimary, {}, 0}));
}

}  // namespace
}  // namespace salvage::storage
