// The search a scan of a whole disk starts for itself when the disk holds no
// boot sector where the scan reads one: on a disk whose MBR is gone, a Basic
// or Deep scan of the whole disk goes on with the partition the search finds,
// and recovers its folders.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/device_registry.h"
#include "search/basic/basic_search.h"
#include "search/deep/deep_search.h"
#include "search/partitions/automatic_search.h"
#include "search/partitions/boot_sector_params.h"
#include "support/test_support.h"

namespace salvage::search::partitions {
namespace {

constexpr std::uint64_t kDiskSectors = 110592;  // lost_mbr.img
constexpr std::uint64_t kFatStart = 2048, kFatEnd = 75776;
// The NTFS partition spans the copy of its boot sector, which its size
// field leaves out.
constexpr std::uint64_t kNtfsStart = 75776, kNtfsEnd = 108544;

struct AutomaticCase {
    const char* name;
    bool deep;
    PartitionScanMode mode;
    unsigned scansBefore;
    bool ntfsBootSectorsGone;  // both NTFS boot sectors zeroed as well
    bool scans;                // the scan succeeds
    FileSystemKind targetFileSystem;
    std::uint64_t targetFirst, targetEnd;  // targetEnd 0: not compared
    const char* rootFolder;                // a folder found under Root ("" for none)
    const char* image = "lost_mbr";
};

class AutomaticSearchOnLostTable : public ::testing::TestWithParam<AutomaticCase> {
protected:
    void SetUp() override {
        std::string image = test::fixturePath(std::string(GetParam().image) + ".img");
        if (GetParam().ntfsBootSectorsGone) {
            image = dir_.file("lost_mbr_no_ntfs_boot.img");
            std::filesystem::copy_file(test::fixturePath("lost_mbr.img"), image);
            auto bytes = test::readFile(image);
            for (std::uint64_t s : {kNtfsStart, kNtfsStart + 32767})
                std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(s * 512), 512, std::uint8_t{0});
            test::writeFile(image, bytes);
        }
        Error error;
        ASSERT_EQ(registry_.attachImage(image, &error), 0) << error;
    }
    void TearDown() override { reader_.closeDevice(); }

    // A scan of the whole disk as NTFS, the disk listing no partition.
    BasicSelection wholeDisk() const {
        BasicSelection sel;
        sel.fileSystem = FileSystemKind::Ntfs;
        sel.partitionStart = 0;
        sel.partitionEnd = kDiskSectors;
        sel.diskSectors = kDiskSectors;
        sel.devicePath = storage::physicalDrivePath(0);
        sel.selectionKind = DriveItemKind::Disk;
        return sel;
    }
    AutomaticSearch automatic() {
        AutomaticSearch a;
        a.mode = GetParam().mode;
        a.disk.devicePath = storage::physicalDrivePath(0);
        a.disk.totalSectors = kDiskSectors;
        a.disk.cylinders = 6;
        a.disk.tracksPerCylinder = 255;
        a.disk.sectorsPerTrack = 63;
        a.params = bootSectorParams(reader_, a.disk.devicePath);
        a.wholeDiskWithoutPartitions = true;
        a.scansBefore = GetParam().scansBefore;
        return a;
    }

    test::TempDir dir_;
    platform::DeviceRegistry registry_{"/nonexistent", "/dev", false};
    storage::SectorReader reader_{registry_};
};

TEST_P(AutomaticSearchOnLostTable, TheScanGoesOnWithThePartitionFound) {
    const AutomaticCase& c = GetParam();
    std::unique_ptr<BasicSearchState> state;
    bool scanned = false;
    if (c.deep) {
        auto deep = std::make_unique<DeepSearchState>();
        startDeepScan(*deep, basicScanTarget(wholeDisk()));
        deep->automaticSearch = automatic();
        scanned = runDeepScan(reader_, *deep);
        state = std::move(deep);
    } else {
        state = std::make_unique<BasicSearchState>();
        startBasicScan(*state, wholeDisk());
        state->automaticSearch = automatic();
        scanned = runBasicScan(reader_, *state);
    }
    EXPECT_EQ(scanned, c.scans);
    const fs::ScanTarget t = state->targetNow();
    EXPECT_EQ(t.fileSystem, c.targetFileSystem);
    EXPECT_EQ(t.firstSector, c.targetFirst);
    if (c.targetEnd != 0) {
        EXPECT_EQ(t.endSector, c.targetEnd);
    }
    if (*c.rootFolder) {
        const auto& tree = state->records.tree;
        ASSERT_FALSE(tree.empty());
        EXPECT_NE(tree.findChild(tree.firstItem(), c.rootFolder), results::kNoItem) << c.rootFolder;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AutomaticSearchOnLostTable,
                         ::testing::Values(
                             // No mode chosen yet: nothing is read, and the whole disk holds no NTFS.
                             AutomaticCase{"NoModeChosen", false, PartitionScanMode::None, 0, false, false,
                                           FileSystemKind::Ntfs, 0, kDiskSectors, ""},
                             // Only the screen's first scan searches.
                             AutomaticCase{"NotTheFirstScan", false, PartitionScanMode::Standard, 1, false, false,
                                           FileSystemKind::Ntfs, 0, kDiskSectors, ""},
                             // The standard scan finds FAT32 and then NTFS; the NTFS asked for is scanned.
                             AutomaticCase{"Standard", false, PartitionScanMode::Standard, 0, false, true,
                                           FileSystemKind::Ntfs, kNtfsStart, kNtfsEnd, "Projects"},
                             AutomaticCase{"Advanced", false, PartitionScanMode::Advanced, 0, false, true,
                                           FileSystemKind::Ntfs, kNtfsStart, kNtfsEnd, "Projects"},
                             // Partitions aligned to 1 MiB start at no cylinder: the cylinder scan finds none.
                             AutomaticCase{"CylinderFindsNone", false, PartitionScanMode::Cylinder, 0, false, false,
                                           FileSystemKind::Ntfs, 0, kDiskSectors, ""},
                             // Only a FAT32 partition is left to find: Basic Search scans it as FAT32.
                             AutomaticCase{"FoundFat32IsScannedAsFat32", false, PartitionScanMode::Standard, 0, true,
                                           true, FileSystemKind::Fat32, kFatStart, kFatEnd, "DCIM"},
                             // Deep Search looks for the file system chosen: the NTFS partition ...
                             AutomaticCase{"DeepSweepsTheNtfsFound", true, PartitionScanMode::Standard, 0, false, true,
                                           FileSystemKind::Ntfs, kNtfsStart, kNtfsEnd, "Projects"},
                             // ... and, finding only FAT32, sweeps the whole disk for NTFS records.
                             AutomaticCase{"DeepKeepsTheWholeDiskWithoutNtfs", true, PartitionScanMode::Standard, 0,
                                           true, true, FileSystemKind::Ntfs, 0, kDiskSectors, "Projects"},
                             // Without any boot sector the thorough scan's own findings give the
                             // parameters: NTFS, the file system asked for, from its MFT mirror's
                             // record, although FAT32 was found after it (from its FATs and
                             // directories), for Basic and Deep Search alike.
                             AutomaticCase{"AdvancedWithoutBootSectors", false, PartitionScanMode::Advanced, 0, false,
                                           true, FileSystemKind::Ntfs, 2048, 0, "Documents", "lost_advanced"},
                             AutomaticCase{"DeepAdvancedWithoutBootSectors", true, PartitionScanMode::Advanced, 0,
                                           false, true, FileSystemKind::Ntfs, 2048, 0, "Documents", "lost_advanced"}),
                         [](const ::testing::TestParamInfo<AutomaticCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace salvage::search::partitions
