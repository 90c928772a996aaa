// Which other search a Basic Search advises, on cards and disks the real
// tools made: a card quick-formatted over its photos, a reformatted volume
// with a few new files, ordinary volumes, and a disk whose table lost a
// partition.

#include "search/search_advice.h"

#include <gtest/gtest.h>

#include <cstring>

#include "search/basic/folder_contents.h"
#include "storage/memory_device.h"
#include "support/manifest.h"
#include "support/test_support.h"

namespace salvage::search {
namespace {

struct AdviceCase {
    const char* image;
    int volume;  // index in the manifest
    const char* fileSystem;
    std::optional<DeepAdviceReason> advice;
};

class DeepAdviceOnImage : public ::testing::TestWithParam<AdviceCase> {};

TEST_P(DeepAdviceOnImage, AdvisesDeepSearchOnlyAfterAFormat) {
    const AdviceCase& c = GetParam();
    platform::DeviceRegistry registry{"/nonexistent", "/dev", false};
    storage::SectorReader reader{registry};
    const test::Manifest manifest = test::loadManifest(c.image);
    const test::ManifestVolume& volume = manifest.volumes.at(static_cast<std::size_t>(c.volume));
    Error error;
    const int disk = registry.attachImage(test::fixturePath(std::string(c.image) + ".img"), &error);
    ASSERT_GE(disk, 0) << error;
    BasicSelection sel;
    sel.fileSystem = fileSystemKind(c.fileSystem);
    sel.diskNumber = static_cast<std::uint16_t>(disk);
    sel.partitionStart = volume.startSector;
    sel.partitionEnd = volume.startSector + volume.sectorCount;
    sel.diskSectors = manifest.sizeBytes / 512;
    sel.devicePath = storage::physicalDrivePath(disk);
    BasicSearchState state;
    startBasicScan(state, sel);
    ASSERT_TRUE(runBasicScan(reader, state)) << state.message;
    nameAllFolders(reader, state);

    const auto advice = adviseDeepSearch(reader, state);
    ASSERT_EQ(advice.has_value(), c.advice.has_value());
    if (advice) {
        EXPECT_EQ(advice->reason, *c.advice);
    }
    reader.closeDevice();
}

INSTANTIATE_TEST_SUITE_P(
    Images, DeepAdviceOnImage,
    ::testing::Values(
        // Quick-formatted in the camera: only the old folders, nameless.
        AdviceCase{"card_reformat", 0, "FAT32", DeepAdviceReason::OnlyPlaceholders},
        AdviceCase{"card_lostdir", 0, "FAT32", DeepAdviceReason::OnlyPlaceholders},
        // Reformatted, then a few new files: the old data fills the free clusters.
        AdviceCase{"deep_fat32_reformat", 0, "FAT32", DeepAdviceReason::FreshlyFormatted},
        // Used volumes with deleted files: Basic Search is the right one.
        AdviceCase{"fat32", 0, "FAT32", std::nullopt}, AdviceCase{"fat16", 0, "FAT16", std::nullopt},
        AdviceCase{"exfat", 0, "exFAT", std::nullopt}, AdviceCase{"fat32_stick", 0, "FAT32", std::nullopt},
        AdviceCase{"exfat_stick", 0, "exFAT", std::nullopt},
        // Not a FAT or exFAT volume.
        AdviceCase{"ntfs", 0, "NTFS", std::nullopt}),
    [](const ::testing::TestParamInfo<AdviceCase>& info) { return std::string(info.param.image); });

TEST(PlaceholderFolderName, OnlyMadeUpNames) {
    for (const char* name : {"DIR1", "DIR12", "DIR_4"}) EXPECT_TRUE(isPlaceholderFolderName(name)) << name;
    for (const char* name : {"DIR", "DIR_", "DIRECTORY", "DIR1a", "Dir1", "100CANON", "DCIM"})
        EXPECT_FALSE(isPlaceholderFolderName(name)) << name;
}

// lost_mbr.img: FAT32 at 2048 (73,728 sectors) and NTFS at 75776 (32,768),
// its MBR zeroed.
constexpr std::uint64_t kLostMbrSectors = 110592;

std::vector<std::uint8_t> lostMbrWithTable(bool listSecond) {
    std::vector<std::uint8_t> bytes = test::readFile(test::fixturePath("lost_mbr.img"));
    auto entry = [&bytes](int index, std::uint8_t type, std::uint32_t start, std::uint32_t count) {
        std::uint8_t* e = bytes.data() + 446 + index * 16;
        e[4] = type;
        for (int i = 0; i < 4; ++i) {
            e[8 + i] = static_cast<std::uint8_t>(start >> (8 * i));
            e[12 + i] = static_cast<std::uint8_t>(count >> (8 * i));
        }
    };
    entry(0, 0x0c, 2048, 73728);
    if (listSecond) entry(1, 0x07, 75776, 32768);
    bytes[510] = 0x55;
    bytes[511] = 0xAA;
    return bytes;
}

TEST(UncoveredData, FindsTheLostPartitionsSpace) {
    storage::MemoryDevice noTable(test::readFile(test::fixturePath("lost_mbr.img")));
    // Only the scanned FAT32 known: the NTFS behind it lies in no partition.
    auto space = findUncoveredData(noTable, kLostMbrSectors, {{2048, 75776}});
    ASSERT_TRUE(space);
    EXPECT_EQ(space->firstSector, 75776u);
    EXPECT_EQ(space->endSector, kLostMbrSectors);
    // Both known (the partition search found them): nothing left.
    EXPECT_FALSE(findUncoveredData(noTable, kLostMbrSectors, {{2048, 75776}, {75776, kLostMbrSectors}}));
    // Nothing known: the whole disk after its first MiB.
    space = findUncoveredData(noTable, kLostMbrSectors, {});
    ASSERT_TRUE(space);
    EXPECT_EQ(space->firstSector, 2048u);

    // A table that lists only the first partition: the second is found
    // from the table's view alone.
    storage::MemoryDevice oneListed(lostMbrWithTable(false));
    space = findUncoveredData(oneListed, kLostMbrSectors, {});
    ASSERT_TRUE(space);
    EXPECT_EQ(space->firstSector, 75776u);
    storage::MemoryDevice bothListed(lostMbrWithTable(true));
    EXPECT_FALSE(findUncoveredData(bothListed, kLostMbrSectors, {}));
}

TEST(UncoveredData, ZerosTheTableAreaAndBootRecordsAreNoData) {
    // 8 MiB of zeros but for the first MiB (partition table, boot loader).
    std::vector<std::uint8_t> bytes(8u << 20, 0);
    std::memset(bytes.data(), 0x5a, 1u << 20);
    // An extended boot record at 4 MiB: a table, zeros around it.
    std::uint8_t* ebr = bytes.data() + (4u << 20);
    ebr[446 + 4] = 0x06;
    ebr[446 + 8] = 0x08;
    ebr[510] = 0x55;
    ebr[511] = 0xAA;
    storage::MemoryDevice device(std::move(bytes));
    EXPECT_FALSE(findUncoveredData(device, 16384, {}));
}

TEST(UncoveredData, AnUnreadableGapHoldsNoKnownData) {
    std::vector<std::uint8_t> bytes(8u << 20, 0);
    std::memset(bytes.data() + (4u << 20), 0x11, 512);
    storage::MemoryDevice device(std::move(bytes));
    auto space = findUncoveredData(device, 16384, {});
    ASSERT_TRUE(space);
    EXPECT_EQ(space->firstSector, 2048u);
    storage::MemoryDevice bad(std::vector<std::uint8_t>(8u << 20, 0x22));
    bad.markUnreadable(2048, 16384 - 2048);
    EXPECT_FALSE(findUncoveredData(bad, 16384, {}));
}

}  // namespace
}  // namespace salvage::search
