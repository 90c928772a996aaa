#include "search/basic/basic_selection.h"

#include <gtest/gtest.h>

namespace salvage::search {
namespace {

TEST(BasicSelection, ListedPartitionScansItsOwnRangeOnItsDisk) {
    storage::PartitionEntry entry;
    entry.startSector = 2048;
    entry.endSector = 81920;
    entry.partitionNumber = 1;
    const BasicSelection sel = partitionSelection(3, entry, FileSystemKind::Fat32, 100000);
    EXPECT_EQ(sel.fileSystem, FileSystemKind::Fat32);
    EXPECT_EQ(sel.diskNumber, 3);
    EXPECT_EQ(sel.partitionNumber, 2u);
    EXPECT_EQ(sel.selectionKind, DriveItemKind::Partition);
    EXPECT_EQ(sel.devicePath, "\\\\.\\PhysicalDrive3");

    BasicSearchState state;
    startBasicScan(state, sel);
    EXPECT_EQ(state.target.firstSector, 2048u);
    EXPECT_EQ(state.target.endSector, 81920u);
    // A partition of a physical disk may be read up to the end of the disk.
    EXPECT_EQ(state.target.byteLimit, 100000u * 512);
}

TEST(BasicSelection, LogicalDriveOnItsDiskOrAsItsOwnDevice) {
    storage::DriveInfo volume;
    volume.fileSystemText = "exFAT";
    volume.sectorsText = "60000";
    volume.diskNumber = 1;
    volume.volumeStart = 2048;
    volume.volumeEnd = 62048;

    // Physical scan: the volume's area on the disk, never past the disk's end.
    const BasicSelection physical = logicalSelection(volume, true, 50000, "/dev/sdb1");
    EXPECT_EQ(physical.devicePath, "\\\\.\\PhysicalDrive1");
    EXPECT_EQ(physical.partitionStart, 2048u);
    EXPECT_EQ(physical.partitionEnd, 50000u);
    EXPECT_EQ(physical.fileSystem, FileSystemKind::Exfat);

    // Logical scan: the volume device from sector 0, limited to the volume.
    const BasicSelection logical = logicalSelection(volume, false, 50000, "/dev/sdb1");
    EXPECT_EQ(logical.devicePath, "/dev/sdb1");
    EXPECT_EQ(logical.selectionKind, DriveItemKind::LogicalDrive);
    BasicSearchState state;
    startBasicScan(state, logical);
    EXPECT_EQ(state.target.firstSector, 0u);
    EXPECT_EQ(state.target.endSector, 60000u);
    EXPECT_EQ(state.target.byteLimit, 60000u * 512);
}

TEST(BasicSelection, TargetAndWholeDiskCarryTheirRange) {
    fs::ScanTarget t;
    t.fileSystem = FileSystemKind::Ntfs;
    t.diskNumber = 2;
    t.partitionNumber = 1;
    t.firstSector = 4096;
    t.endSector = 8192;
    t.partitionStart = 2048;
    t.partitionEnd = 9000;
    t.selectionKind = DriveItemKind::Partition;
    t.devicePath = "\\\\.\\PhysicalDrive2";
    const BasicSelection fromTarget = selectionFromTarget(t, 10000);
    EXPECT_EQ(fromTarget.rangeFirst, 4096u);
    EXPECT_EQ(fromTarget.rangeEnd, 8192u);
    EXPECT_EQ(fromTarget.partitionEnd, 9000u);
    EXPECT_EQ(fromTarget.diskSectors, 10000u);
    EXPECT_EQ(fromTarget.devicePath, t.devicePath);

    const BasicSelection disk = diskSelection(0, FileSystemKind::Fat16, 32768);
    BasicSearchState state;
    startBasicScan(state, disk);
    EXPECT_EQ(state.target.firstSector, 0u);
    EXPECT_EQ(state.target.endSector, 32768u);
    EXPECT_EQ(state.target.selectionKind, DriveItemKind::Disk);
    // Published before any worker runs, for the threads that must not read the target.
    EXPECT_EQ(state.progress.fileSystem(), FileSystemKind::Fat16);
}

}  // namespace
}  // namespace salvage::search
