#include "app/basic_scan_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace salvage::app {
namespace {

using Kind = scanlog::DriveReference::Kind;

// A finished scan's target; the state itself cannot be copied or moved.
struct ScanOf {
    search::BasicSearchState s;
    ScanOf(DriveItemKind selectionKind, std::uint16_t disk, const char* devicePath);
    operator const search::BasicSearchState&() const { return s; }
};

ScanOf::ScanOf(DriveItemKind selectionKind, std::uint16_t disk, const char* devicePath) {
    s.target.selectionKind = selectionKind;
    s.target.diskNumber = disk;
    s.target.devicePath = devicePath;
    s.target.fileSystem = FileSystemKind::Fat32;
    s.target.firstSector = 2048;
    s.target.endSector = 10240;
    s.target.partitionEnd = 10240;
    s.workingParams.SPC = 8;
}

TEST(BasicScanLogState, DiskIdentityPicksTheScannedDiskOnly) {
    // Disk 1 and disk 11 both end in "1": only the whole number counts.
    const std::vector<std::string> identities = {"Card Reader||7.40 GB||15523840||11", "USB Stick||3.70 GB||7761920||1",
                                                 "Other||1.00 GB||2097152||0"};
    const auto s = basicScanLogState(ScanOf(DriveItemKind::Partition, 1, "\\\\.\\PhysicalDrive1"), {identities, {}, {}},
                                     "Search Range : 2048 to 10239");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->screen, scanlog::kBasicScreen);
    EXPECT_EQ(s->drive.kind, Kind::Physical);
    EXPECT_EQ(s->drive.diskIdentity, "USB Stick||3.70 GB||7761920||1");
    EXPECT_EQ(s->drive.diskNumber, 1);
    EXPECT_EQ(s->diskModel, "USB Stick");
    EXPECT_EQ(s->selectionKind, "part");
    EXPECT_EQ(s->targetFileSystem, FileSystemKind::Fat32);
    EXPECT_EQ(s->target.firstSector, 2048u);
    EXPECT_EQ(s->workingParams.SPC, 8u);
    EXPECT_EQ(s->scanDescription, "Search Range : 2048 to 10239");
    EXPECT_TRUE(s->partitionContext.empty());  // a Basic log has no partition context
}

TEST(BasicScanLogState, DeepLogRecordsTheScannedDisksPartitions) {
    storage::DriveState listed;
    listed.diskIdentities = {"Card Reader||7.40 GB||15523840||11", "USB Stick||3.70 GB||8192||1"};
    listed.diskTable.add(1, "NTFS", 2048, 6144);
    listed.diskTable.add(1, "FAT32", 6144, 9000);  // the table's end lies past the disk's
    listed.diskTable.add(11, "exFAT", 2048, 15523840);
    const LogDriveLists drives = logDriveLists(listed);

    ScanOf deep(DriveItemKind::Disk, 1, "\\\\.\\PhysicalDrive1");
    deep.s.target.searchMode = SearchMode::Deep;
    const auto s = basicScanLogState(deep, drives, "");
    ASSERT_TRUE(s);
    const std::vector<results::PartitionContextRow> expected = {{1, "", 1, 2048, 6144, 2048, 8192},
                                                                {1, "", 2, 6144, 8192, 6144, 8192}};
    EXPECT_EQ(s->partitionContext, expected);
}

TEST(BasicScanLogState, GoneDiskGivesNoState) {
    const std::vector<std::string> identities = {"Card Reader||7.40 GB||15523840||11"};
    EXPECT_FALSE(basicScanLogState(ScanOf(DriveItemKind::Disk, 1, "\\\\.\\PhysicalDrive1"), {identities, {}, {}}, ""));
    EXPECT_FALSE(basicScanLogState(ScanOf(DriveItemKind::Disk, 0, "\\\\.\\PhysicalDrive0"), {}, ""));
}

TEST(BasicScanLogState, LogicalDriveIsNamedByItsVolume) {
    const auto s = basicScanLogState(ScanOf(DriveItemKind::LogicalDrive, 0, "/dev/sdb1"), {}, "");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->drive.kind, Kind::Logical);
    EXPECT_EQ(s->drive.volumePath, "/dev/sdb1");
    EXPECT_EQ(s->drive.partitionEnd, 10240u);
}

TEST(AdoptBasicScanLog, TakesTargetAndParametersAndFinishes) {
    platform::DeviceRegistry registry{"/nonexistent", "/dev", false};
    storage::SectorReader reader{registry};
    search::BasicSearchState scan;
    scan.message = "left from before";
    scan.bootSectorUnusable = true;
    scanlog::ScanLogState log;
    log.target.fileSystem = FileSystemKind::Fat16;
    log.target.firstSector = 63;
    log.target.devicePath = "\\\\.\\PhysicalDrive3";
    log.workingParams.RootStart = 99;
    adoptBasicScanLog(reader, scan, log);
    EXPECT_EQ(scan.target.fileSystem, FileSystemKind::Fat16);
    EXPECT_EQ(scan.target.firstSector, 63u);
    EXPECT_EQ(scan.target.devicePath, "\\\\.\\PhysicalDrive3");
    EXPECT_EQ(scan.workingParams.RootStart, 99u);
    EXPECT_TRUE(scan.finished);
    EXPECT_FALSE(scan.bootSectorUnusable);
    EXPECT_TRUE(scan.message.empty());
}

}  // namespace
}  // namespace salvage::app
