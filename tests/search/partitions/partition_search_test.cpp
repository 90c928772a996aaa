// The partition search's pieces on small images made here: which sectors
// count as boot sectors and with what size, the cylinder arithmetic, the
// positions each scan reads, the limit of 26 partitions and the stop.

#include "search/partitions/partition_search.h"

#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <vector>

#include "platform/device_registry.h"
#include "search/partitions/partition_scans.h"
#include "storage/disk_image_builder.h"
#include "storage/memory_device.h"

namespace salvage::search::partitions {
namespace {

using Sector = std::array<std::uint8_t, 512>;

void put(Sector& b, std::size_t at, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) b[at + i] = static_cast<std::uint8_t>(text[i]);
}
void putLe(Sector& b, std::size_t at, std::uint64_t v, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A boot sector of `type` whose size field holds `size`.
Sector boot(const std::string& type, std::uint64_t size, bool signature = true) {
    Sector b{};
    if (type == "FAT32") {
        put(b, 82, "FAT32   ");
        putLe(b, 32, size, 4);
    } else if (type == "FAT16") {
        put(b, 54, "FAT16   ");
        putLe(b, 32, size, 4);
    } else if (type == "NTFS") {
        put(b, 3, "NTFS    ");
        putLe(b, 40, size, 8);
    } else if (type == "exFAT") {
        put(b, 3, "EXFAT   ");
        putLe(b, 72, size, 8);
        b[109] = 3;
    }
    if (signature) {
        b[510] = 0x55;
        b[511] = 0xAA;
    }
    return b;
}

TEST(PartitionBoot, TypesAndSizesFromTheSignatureTable) {
    Sector exfatNoShift = boot("exFAT", 4096);
    exfatNoShift[109] = 0;
    struct Case {
        const char* what;
        Sector sector;
        PartitionScanMode mode;
        std::optional<std::pair<std::string, std::uint64_t>> want;
    } cases[] = {
        {"FAT32", boot("FAT32", 73728), PartitionScanMode::Standard, {{"FAT32", 73728}}},
        {"FAT16", boot("FAT16", 16384), PartitionScanMode::Standard, {{"FAT16", 16384}}},
        {"NTFS", boot("NTFS", 32767), PartitionScanMode::Advanced, {{"NTFS", 32767}}},
        {"exFAT", boot("exFAT", 32768), PartitionScanMode::Standard, {{"exFAT", 32768}}},
        {"exFAT without its cluster shift", exfatNoShift, PartitionScanMode::Standard, std::nullopt},
        {"exFAT without its cluster shift, by cylinder", exfatNoShift, PartitionScanMode::Cylinder, {{"exFAT", 4096}}},
        {"an NTFS size past 32 bits",
         boot("NTFS", 0x1'0000'0010),
         PartitionScanMode::Standard,
         {{"NTFS", 0x1'0000'0010}}},
        {"the same, by cylinder: its low 32 bits",
         boot("NTFS", 0x1'0000'0010),
         PartitionScanMode::Cylinder,
         {{"NTFS", 0x10}}},
        {"a size of 0", boot("FAT32", 0), PartitionScanMode::Standard, std::nullopt},
        {"no 55 AA", boot("FAT32", 73728, false), PartitionScanMode::Standard, std::nullopt},
        {"an MBR: 55 AA and no file system", boot("", 0), PartitionScanMode::Standard, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = recognisePartitionBoot(ByteSpan(c.sector.data(), c.sector.size()), c.mode);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(got->type, c.want->first);
            EXPECT_EQ(got->size, c.want->second);
        }
    }
}

TEST(PartitionScans, CylindersAreRecountedForSixtyThreeSectorTracks) {
    const CylinderGeometry kept = cylinderGeometry(1000, 255, 63);
    EXPECT_EQ(kept.cylinders, 1000u);
    EXPECT_EQ(kept.heads, 255u);
    const CylinderGeometry recounted = cylinderGeometry(7560, 64, 32);  // 64 × 32 × 7560 ÷ 16065 = 963
    EXPECT_EQ(recounted.cylinders, 963u);
    EXPECT_EQ(recounted.heads, 255u);
    EXPECT_EQ(recounted.sectorsPerTrack, 63u);
}

// A disk image of `sectors` sectors with boot sectors written into it,
// attached and listed.
class SearchedDisk : public ::testing::Test {
protected:
    void make(std::uint64_t sectors, const std::vector<std::pair<std::uint64_t, Sector>>& boots) {
        image_ = dir_.file("disk.img");
        test::makeSparseImage(image_, sectors);
        for (const auto& [at, bytes] : boots) test::patchBytes(image_, at * 512, bytes);
        ASSERT_EQ(registry_.attachImage(image_), 0);
        storage::ListingOptions options;
        storage::listAllDrives(drives_, reader_, options);
        disk_.number = 0;
        disk_.devicePath = storage::physicalDrivePath(0);
        disk_.totalSectors = sectors;
        disk_.item = drives_.tree.findDiskItem(0, drives_.tree.physicalDrives());
        ASSERT_NE(disk_.item, storage::kNoDriveItem);
    }
    PartitionSearchResult search(PartitionScanMode mode) {
        return runPartitionSearch(reader_, drives_, disk_, mode, {}, progress_);
    }
    std::vector<std::pair<std::string, std::uint64_t>> found(const PartitionSearchResult& r) const {
        std::vector<std::pair<std::string, std::uint64_t>> out;
        for (const auto& f : r.found) out.emplace_back(f.type, f.start);
        return out;
    }

    test::TempDir dir_;
    std::string image_;
    platform::DeviceRegistry registry_{"/nonexistent", "/dev", false};
    storage::SectorReader reader_{registry_};
    storage::DriveState drives_;
    PartitionSearchDisk disk_;
    ScanProgress progress_;
};

// Every sector of the first 10240 is read, then every 512th: counted from
// the end of the last partition found, which the scan jumps past (an NTFS
// one with the copy of its boot sector), and the 1 MiB boundaries between.
TEST_F(SearchedDisk, TheStandardScanReadsEverySectorFirstThenEvery512th) {
    make(40000, {{777, boot("FAT16", 1271)},     // ends at 2048: the 512 steps go from there
                 {1777, boot("FAT16", 100)},     // inside the first: jumped over
                 {20000, boot("FAT32", 5000)},   // between two steps
                 {20480, boot("NTFS", 4000)},    // on a step
                 {24480, boot("NTFS", 4000)},    // its copy at its end: jumped over
                 {24993, boot("exFAT", 100)}});  // 512 past that copy
    const auto r = search(PartitionScanMode::Standard);
    const std::vector<std::pair<std::string, std::uint64_t>> want = {{"FAT16", 777}, {"NTFS", 20480}, {"exFAT", 24993}};
    EXPECT_EQ(found(r), want);
    ASSERT_EQ(drives_.diskTable.partitionCount(0), 3u);
    EXPECT_EQ(drives_.diskTable.entry(0, 1)->endSector, 24481u);  // past the copy of its boot sector
    EXPECT_EQ(drives_.tree.text(r.found[1].item), "Partition - 2 ( NTFS )");
}

// The cylinder scan reads the sector after each cylinder's first track,
// and the cylinder's first sector when that one is no boot sector.
TEST_F(SearchedDisk, TheCylinderScanReadsTwoSectorsACylinder) {
    const std::uint64_t perCylinder = 255 * 63;
    make(5 * perCylinder, {{perCylinder + 63, boot("FAT32", 1000)},
                           {2 * perCylinder, boot("FAT16", 1000)},
                           {3 * perCylinder + 100, boot("NTFS", 1000)}});
    disk_.cylinders = 5;
    disk_.tracksPerCylinder = 255;
    disk_.sectorsPerTrack = 63;
    const auto r = search(PartitionScanMode::Cylinder);
    const std::vector<std::pair<std::string, std::uint64_t>> want = {{"FAT32", perCylinder + 63},
                                                                     {"FAT16", 2 * perCylinder}};
    EXPECT_EQ(found(r), want);
}

// At most 26 partitions under a disk: the 27th boot sector is read past.
TEST_F(SearchedDisk, ADiskTakesAtMost26Partitions) {
    std::vector<std::pair<std::uint64_t, Sector>> boots;
    for (std::uint64_t k = 1; k <= 30; ++k) boots.emplace_back(k * 512, boot("FAT16", 512));
    make(31 * 512, boots);
    const auto r = search(PartitionScanMode::Standard);
    EXPECT_EQ(r.found.size(), 26u);
    EXPECT_EQ(drives_.tree.children(disk_.item).size(), 26u);
    EXPECT_EQ(r.found.back().start, 26u * 512);
    // A second search finds nothing more.
    EXPECT_TRUE(search(PartitionScanMode::Standard).found.empty());
}

// The advanced scan under one unreadable sector: a bad sector beside a boot
// sector in the same read costs nothing, the boot sector itself its
// partition; the sector alone is recorded as unreadable.
class SearchedDiskWithBadSector : public SearchedDisk {
protected:
    void check(std::uint64_t bad, const std::vector<std::pair<std::string, std::uint64_t>>& want) {
        make(8192, {{600, boot("FAT16", 1000)}, {3000, boot("FAT32", 4000)}});
        auto device = storage::MemoryDevice::make(test::readFile(image_), disk_.devicePath, 512, image_);
        device->markUnreadable(bad, 1);
        reader_.setSharedDevice(device);
        const auto r = search(PartitionScanMode::Advanced);
        reader_.closeDevice();
        EXPECT_EQ(found(r), want);
        EXPECT_EQ(device->unreadable().ranges(), (std::vector<storage::UnreadableRange>{{bad, 1}}));
    }
};

TEST_F(SearchedDiskWithBadSector, BesideABootSectorItCostsNothing) { check(601, {{"FAT16", 600}, {"FAT32", 3000}}); }

TEST_F(SearchedDiskWithBadSector, OnABootSectorItCostsThatPartition) { check(600, {{"FAT32", 3000}}); }

// A stop asked for before the first read: nothing is recorded.
TEST_F(SearchedDisk, AStopEndsTheSearchAtItsNextRead) {
    make(4096, {{100, boot("FAT16", 1000)}});
    progress_.stopRequested = true;
    for (const auto mode : {PartitionScanMode::Standard, PartitionScanMode::Advanced}) {
        const auto r = search(mode);
        EXPECT_TRUE(r.found.empty());
        EXPECT_TRUE(r.stopped);
    }
}

// After a listing, removable disks without a partition get the cylinder
// scan: a stick formatted without a partition table shows its file system
// as partition 1. Disks of other kinds are left alone.
TEST_F(SearchedDisk, AfterAListingRemovableDisksWithoutPartitionsAreSearched) {
    const std::uint64_t sectors = 4 * 255 * 63;
    make(sectors, {{0, boot("FAT32", sectors)}});
    storage::DriveState listed;
    const auto stick = listed.tree.insertDisk(0, "Removable Media (Disk0 - 31.38 MB)");
    const auto image = listed.tree.insertDisk(1, "Disk Image File (Disk1 - 31.38 MB)");
    for (const auto& [item, media] : {std::pair{stick, storage::kRemovableMedia}, {image, storage::kDiskImageFile}}) {
        storage::DriveInfo info;
        info.kindText = media;
        listed.tree.setInfo(item, info);
    }
    for (const auto item : {stick, image})
        listed.unpartitionedDisks.push_back({4, 255, 63, item, sectors, storage::physicalDrivePath(0)});

    std::vector<std::pair<int, std::size_t>> searched;  // disk, partitions found
    afterListingSearch(reader_, listed, {}, progress_,
                       [&](int disk, const PartitionSearchResult& r) { searched.emplace_back(disk, r.found.size()); });
    EXPECT_EQ(searched, (std::vector<std::pair<int, std::size_t>>{{0, 1}}));
    const auto parts = listed.tree.children(stick);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(listed.tree.text(parts[0]), "Partition - 1 ( FAT32 )");
    EXPECT_EQ(listed.diskTable.entry(0, 0)->endSector, sectors);
    EXPECT_TRUE(listed.tree.children(image).empty());
}

// A FAT32 boot sector as mkfs.vfat writes it (32 reserved sectors, the copy
// 6 sectors in) of `size` sectors of `bytesPerSector` bytes, or an NTFS one.
Sector volumeBoot(const std::string& type, std::uint64_t size, std::uint32_t bytesPerSector = 512) {
    Sector b = boot(type, size);
    putLe(b, 11, bytesPerSector, 2);
    putLe(b, 67, 0x1234ABCD, 4);  // serial (FAT32); NTFS keeps its own at 72
    if (type == "FAT32") {
        putLe(b, 14, 32, 2);
        putLe(b, 50, 6, 2);
        b[13] = 8;
        b[16] = 2;
        putLe(b, 36, 1000, 4);
    } else if (type == "NTFS") {
        putLe(b, 72, 0x55667788, 8);
    }
    return b;
}

// What the standard and advanced scans find where partitions follow each
// other as partitioning tools lay them out: a FAT32 whose size is not a
// multiple of the 512-sector step, then an NTFS on the next 1 MiB boundary;
// the copies of both boot sectors are no partitions of their own, and when
// the FAT32 boot sector itself cannot be read its copy places the volume.
// A 4Kn FAT32 counts its size and its copy in 4096-byte sectors. Ends are
// one past the last sector; an NTFS volume's last sector is the copy of its
// boot sector, past the size its boot sector gives.
TEST_F(SearchedDisk, FindsAlignedPartitionsAfterOddOnesAndTakesBootSectorCopiesForTheirVolumes) {
    using Found = std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>>;
    // Past the first 10240 sectors the old scan stepped on from the FAT32's
    // end (21611) by 512 and never read 22528.
    constexpr std::uint64_t kSectors = 60000, kFatSize = 19563, kNtfsStart = 22528, kNtfsSize = 32767;
    make(kSectors, {});
    const std::vector<std::pair<std::uint64_t, Sector>> oddThenAligned = {
        {2048, volumeBoot("FAT32", kFatSize)},
        {2054, volumeBoot("FAT32", kFatSize)},
        {kNtfsStart, volumeBoot("NTFS", kNtfsSize)},
        {kNtfsStart + kNtfsSize, volumeBoot("NTFS", kNtfsSize)}};
    const Found both = {{"FAT32", 2048, 2048 + kFatSize}, {"NTFS", kNtfsStart, kNtfsStart + kNtfsSize + 1}};
    const std::vector<std::pair<std::uint64_t, Sector>> fat4k = {{2048, volumeBoot("FAT32", 1000, 4096)},
                                                                 {2048 + 48, volumeBoot("FAT32", 1000, 4096)}};
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint64_t, Sector>> boots;
        std::optional<std::uint64_t> unreadable;
        Found want;
    } cases[] = {
        {"a FAT32 of odd size, then an aligned NTFS", oddThenAligned, std::nullopt, both},
        {"the FAT32 boot sector unreadable: its copy places it", oddThenAligned, 2048, both},
        {"a 4Kn FAT32", fat4k, std::nullopt, {{"FAT32", 2048, 2048 + 8000}}},
        {"a 4Kn FAT32 whose boot sector is unreadable", fat4k, 2048, {{"FAT32", 2048, 2048 + 8000}}},
    };
    for (const Case& c : cases) {
        for (const auto mode : {PartitionScanMode::Standard, PartitionScanMode::Advanced}) {
            SCOPED_TRACE(std::string(c.what) + (mode == PartitionScanMode::Standard ? ", standard" : ", advanced"));
            // A listing of its own for each search: nothing found before
            // is known to it.
            storage::DriveState drives;
            storage::listAllDrives(drives, reader_, storage::ListingOptions{});
            PartitionSearchDisk disk = disk_;
            disk.item = drives.tree.findDiskItem(0, drives.tree.physicalDrives());
            std::vector<std::uint8_t> bytes(kSectors * 512);
            for (const auto& [at, sector] : c.boots) std::copy(sector.begin(), sector.end(), bytes.begin() + at * 512);
            auto device = storage::MemoryDevice::make(std::move(bytes), disk_.devicePath, 512, image_);
            if (c.unreadable) device->markUnreadable(*c.unreadable, 1);
            reader_.setSharedDevice(device);
            const auto r = runPartitionSearch(reader_, drives, disk, mode, {}, progress_);
            reader_.closeDevice();
            Found got;
            for (const auto& f : r.found) got.emplace_back(f.type, f.start, f.end);
            EXPECT_EQ(got, c.want);
        }
    }
}

TEST(PartitionSearchTexts, StatusAndResult) {
    EXPECT_EQ(partitionSearchStatusText(PartitionScanMode::Cylinder), "Searching Partitions by Standard Mode:");
    EXPECT_EQ(partitionSearchStatusText(PartitionScanMode::Advanced), "Searching Partitions by Advanced Mode:");
    EXPECT_EQ(partitionSearchResultText(2, 3), "Found 2 more partitions in selected Disk ( Disk - 3 )");
    EXPECT_EQ(partitionSearchResultText(0, 3), "No more partitions found in selected Disk ( Disk - 3 )");
}

}  // namespace
}  // namespace salvage::search::partitions
