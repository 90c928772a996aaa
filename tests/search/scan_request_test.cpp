/*
 * Checks how a DriveSelection becomes a ScanRequest: the sector bounds, device path and file
 * system of the target, or the reason no scan can be made. The fixture attaches two image files,
 * small helpers build selections as plain values, and ScanRequest::from resolves them through the
 * fixture's reader. A table covers the kinds of selection, a short test covers the search mode,
 * and the last one hands the target on to solvePartitionParameters to see whether the boot sector
 * or the estimate supplies the parameters.
 */
#include "search/scan_request.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/bytes.h"
#include "platform/device_registry.h"
#include "support/test_support.h"

namespace salvage::search {
namespace {

constexpr std::uint64_t kDiskSectors = 4096;  // 2 MiB: the size guess is FAT32

// Disk 0: an image of zeros with a FAT32 signature at sector 0 and an NTFS
// one at sector 100; disk 1: zeros only. Disk 5 is not attached, so its
// first sector cannot be read.
class ScanRequestTest : public ::testing::Test {
protected:
    // The vectors start zeroed, so the eight-byte texts are the only non-zero data: at offset 82,
    // where a FAT32 boot sector holds its type text, and at offset 3, where NTFS has its OEM name.
    // No 55 AA end mark is written, so detection has to work from these texts alone. The images
    // must be attached in this order, because the cases name disks 0 and 1 by number.
    void SetUp() override {
        std::vector<std::uint8_t> bytes(kDiskSectors * kSectorSize);
        std::memcpy(bytes.data() + 82, "FAT32   ", 8);
        std::memcpy(bytes.data() + 100 * kSectorSize + 3, "NTFS    ", 8);
        test::writeFile(dir_.file("signed.img"), bytes);
        test::writeFile(dir_.file("zeros.img"), std::vector<std::uint8_t>(kDiskSectors * kSectorSize));
        ASSERT_EQ(registry_.attachImage(dir_.file("signed.img")), 0);
        ASSERT_EQ(registry_.attachImage(dir_.file("zeros.img")), 1);
    }

    test::TempDir dir_;
    // Must stay declared before reader_, which is constructed from it; members are initialised in
    // declaration order.
    platform::DeviceRegistry registry_{"/nonexistent", "/dev", false};
    storage::SectorReader reader_{registry_};
};

// Nothing here checks the number or the size, which is what lets cases describe the unattached
// disk 5 or a disk of 0 sectors.
DriveSelection disk(int number, std::uint64_t sectors = kDiskSectors) {
    DriveSelection s;
    s.kind = DriveItemKind::Disk;
    s.diskNumber = number;
    s.diskSectors = sectors;
    return s;
}

// Sector bounds are half-open: end is the first sector after the partition. The entry's number is
// 1 while the table expects 2 in the target, so the request reports the entry's number plus one.
DriveSelection partition(std::uint64_t start, std::uint64_t end, const char* listed) {
    DriveSelection s = disk(0);
    s.kind = DriveItemKind::Partition;
    s.partition = storage::PartitionEntry{};
    s.partition->startSector = start;
    s.partition->endSector = end;
    s.partition->partitionNumber = 1;
    s.fileSystem = listed;
    return s;
}

// One volume seen in two ways. On its disk it becomes a Partition target from 2048, its end cut
// from 6000 to the disk's 4096. Through its own device it starts at 0 and runs for 3952 sectors,
// which is both the listed text and 6000 - 2048.
DriveSelection logicalDrive(bool onDisk) {
    auto info = std::make_shared<storage::DriveInfo>();
    info->fileSystemText = "exFAT";
    info->diskNumber = 0;
    info->volumeStart = 2048;
    info->volumeEnd = 6000;  // past the disk's end
    info->sectorsText = "3952";
    DriveSelection s = disk(0);
    s.kind = DriveItemKind::LogicalDrive;
    s.fileSystem = info->fileSystemText;
    s.info = info;
    s.volumePath = "/dev/sdb1";
    s.logicalDriveOnDisk = onDisk;
    return s;
}

// Bounds here count from the start of the drive's own device, so the end of 5000 is cut to the
// drive's 3952 sectors, not to the size of disk 0. Unlike a listed partition, which keeps its
// listed partitionEnd, this one has partitionEnd cut as well.
DriveSelection recognised() {
    DriveSelection s;
    s.kind = DriveItemKind::Recognised;
    s.diskNumber = 0;
    s.diskSectors = 3952;  // the drive's own sectors
    s.partition = storage::PartitionEntry{};
    s.partition->startSector = 64;
    s.partition->endSector = 5000;
    s.volumePath = "/dev/sdb1";
    s.fileSystemChoice = FileSystemKind::Ntfs;
    return s;
}

template <typename F>
DriveSelection with(DriveSelection s, F change) {
    // The selection was taken by value, so each change stays within its own row.
    change(s);
    return s;
}

TEST_F(ScanRequestTest, EverySelectionGivesItsTarget) {
    const std::string disk0 = storage::physicalDrivePath(0);
    // Rows are filled by position, and the five sector values share one type, so two swapped
    // numbers still compile. The expectations hold for refused requests too: an empty range keeps
    // its bounds, while NotScannable leaves the target blank. byteLimitSectors is the larger of
    // the disk size and the partition's end: 4096 for a partition ending at 4000, 9000 for one
    // ending at 9000.
    struct Case {
        const char* name;
        DriveSelection selection;
        ScanRefusal refusal;
        FileSystemKind fileSystem;
        bool fromBootSector;
        DriveItemKind kind;
        std::uint64_t first, end, partitionStart, partitionEnd, byteLimitSectors;
        std::uint32_t partitionNumber;
        std::string devicePath;
    } cases[] = {
        {"whole disk with a boot sector", disk(0), ScanRefusal::None, FileSystemKind::Fat32, true, DriveItemKind::Disk,
         0, kDiskSectors, 0, kDiskSectors, kDiskSectors, 0, disk0},
        {"whole disk without one is refused", disk(1), ScanRefusal::NoFileSystem, FileSystemKind::Unknown, false,
         DriveItemKind::Disk, 0, kDiskSectors, 0, kDiskSectors, kDiskSectors, 0, storage::physicalDrivePath(1)},
        {"whole disk without one read as its size suggests",
         with(disk(1), [](auto& s) { s.guessFileSystemBySize = true; }), ScanRefusal::None, FileSystemKind::Fat32,
         false, DriveItemKind::Disk, 0, kDiskSectors, 0, kDiskSectors, kDiskSectors, 0, storage::physicalDrivePath(1)},
        {"whole disk whose first sector cannot be read", disk(5), ScanRefusal::UnreadableFirstSector,
         FileSystemKind::Unknown, false, DriveItemKind::Disk, 0, kDiskSectors, 0, kDiskSectors, kDiskSectors, 0,
         storage::physicalDrivePath(5)},
        {"whole disk with a named file system is not read",
         with(disk(5), [](auto& s) { s.fileSystemChoice = FileSystemKind::Exfat; }), ScanRefusal::None,
         FileSystemKind::Exfat, false, DriveItemKind::Disk, 0, kDiskSectors, 0, kDiskSectors, kDiskSectors, 0,
         storage::physicalDrivePath(5)},
        {"empty disk", disk(0, 0), ScanRefusal::EmptyDisk, FileSystemKind::Unknown, false, DriveItemKind::Disk, 0, 0, 0,
         0, 0, 0, disk0},
        {"sector range taken as a partition: its boot sector at its start",
         with(disk(0),
              [](auto& s) {
                  // Sector 100 carries the NTFS text, so finding NTFS proves that the start of the
                  // range was read and not sector 0, which would give FAT32. The partition bounds
                  // follow the range, but the byte limit remains that of the disk.
                  s.range = SectorRange{100, 900};
                  s.rangeIsPartition = true;
              }),
         ScanRefusal::None, FileSystemKind::Ntfs, true, DriveItemKind::Disk, 100, 900, 100, 900, kDiskSectors, 0,
         disk0},
        {"sector range within the whole disk",
         with(disk(0),
              [](auto& s) {
                  // Without rangeIsPartition only the scanned sectors narrow to 100-900; the
                  // partition remains the whole disk, 0-4096. The named FAT16 wins over the FAT32
                  // text in sector 0.
                  s.range = SectorRange{100, 900};
                  s.fileSystemChoice = FileSystemKind::Fat16;
              }),
         ScanRefusal::None, FileSystemKind::Fat16, false, DriveItemKind::Disk, 100, 900, 0, kDiskSectors, kDiskSectors,
         0, disk0},
        {"empty sector range",
         with(disk(0),
              [](auto& s) {
                  // Start equals end, so no sector is left. The file system stays Unknown although
                  // sector 0 has a signature: this refusal comes before detection.
                  s.range = SectorRange{900, 900};
              }),
         ScanRefusal::EmptyRange, FileSystemKind::Unknown, false, DriveItemKind::Disk, 900, 900, 0, kDiskSectors,
         kDiskSectors, 0, disk0},
        {"listed partition read as listed", partition(2048, 4000, "FAT16"), ScanRefusal::None, FileSystemKind::Fat16,
         false, DriveItemKind::Partition, 2048, 4000, 2048, 4000, kDiskSectors, 2, disk0},
        {"listed partition read as named",
         with(partition(2048, 4000, "FAT16"), [](auto& s) { s.fileSystemChoice = FileSystemKind::Ntfs; }),
         ScanRefusal::None, FileSystemKind::Ntfs, false, DriveItemKind::Partition, 2048, 4000, 2048, 4000, kDiskSectors,
         2, disk0},
        {"listed partition cut to the disk", partition(2048, 9000, "NTFS"), ScanRefusal::None, FileSystemKind::Ntfs,
         false, DriveItemKind::Partition, 2048, kDiskSectors, 2048, 9000, 9000, 2, disk0},
        {"listed partition beyond the disk", partition(5000, 9000, "NTFS"), ScanRefusal::EmptyRange,
         FileSystemKind::Ntfs, false, DriveItemKind::Partition, 5000, kDiskSectors, 5000, 9000, 9000, 2, disk0},
        {"logical drive on its disk", logicalDrive(true), ScanRefusal::None, FileSystemKind::Exfat, false,
         DriveItemKind::Partition, 2048, kDiskSectors, 2048, kDiskSectors, kDiskSectors, 0, disk0},
        {"logical drive through its own device", logicalDrive(false), ScanRefusal::None, FileSystemKind::Exfat, false,
         DriveItemKind::LogicalDrive, 0, 3952, 0, 3952, 3952, 0, "/dev/sdb1"},
        {"found file system on its drive's device", recognised(), ScanRefusal::None, FileSystemKind::Ntfs, false,
         DriveItemKind::Recognised, 64, 3952, 64, 3952, 3952, 0, "/dev/sdb1"},
        {"a root is no scan", with(disk(0), [](auto& s) { s.kind = DriveItemKind::PhysicalDrives; }),
         ScanRefusal::NotScannable, FileSystemKind::Unknown, false, DriveItemKind::None, 0, 0, 0, 0, 0, 0, ""},
        {"partition without its entry", with(partition(0, 1, "FAT16"), [](auto& s) { s.partition.reset(); }),
         ScanRefusal::NotScannable, FileSystemKind::Unknown, false, DriveItemKind::None, 0, 0, 0, 0, 0, 0, ""},
    };
    // EXPECT rather than ASSERT lets one run report every wrong field of every row, with the row's
    // name attached.
    for (const auto& c : cases) {
        const ScanRequest r = ScanRequest::from(c.selection, reader_);
        const fs::ScanTarget& t = r.target;
        EXPECT_EQ(r.refusal, c.refusal) << c.name;
        EXPECT_EQ(static_cast<bool>(r), c.refusal == ScanRefusal::None) << c.name;
        EXPECT_EQ(t.fileSystem, c.fileSystem) << c.name;
        // Both fields start out equal, whether the file system was named, listed, detected or
        // guessed from the size.
        EXPECT_EQ(t.originalFileSystem, c.fileSystem) << c.name;
        EXPECT_EQ(r.fileSystemFromBootSector, c.fromBootSector) << c.name;
        // The kind can differ from the one selected: a logical drive on its disk is scanned as a
        // Partition.
        EXPECT_EQ(t.selectionKind, c.kind) << c.name;
        EXPECT_EQ(t.firstSector, c.first) << c.name;
        EXPECT_EQ(t.endSector, c.end) << c.name;
        EXPECT_EQ(t.partitionStart, c.partitionStart) << c.name;
        EXPECT_EQ(t.partitionEnd, c.partitionEnd) << c.name;
        EXPECT_EQ(t.byteLimit, c.byteLimitSectors * kSectorSize) << c.name;
        EXPECT_EQ(t.partitionNumber, c.partitionNumber) << c.name;
        EXPECT_EQ(t.devicePath, c.devicePath) << c.name;
    }
}

TEST_F(ScanRequestTest, CarriesTheSearchModeAndTheDisk) {
    const ScanRequest r = ScanRequest::from(
        with(partition(2048, 4000, "FAT32"), [](auto& s) { s.searchMode = SearchMode::Deep; }), reader_);
    EXPECT_EQ(r.target.searchMode, SearchMode::Deep);
    EXPECT_EQ(r.target.diskNumber, 0);
    EXPECT_EQ(ScanRequest::from(disk(0), reader_).target.searchMode, SearchMode::Basic);
}

// The boot sector first; the estimate only when it fails, and its answer is
// what the step reports.
TEST_F(ScanRequestTest, ParametersFromTheBootSectorElseEstimated) {
    // mkfs.vfat counts in 1024-byte blocks, so 40960 makes a 40 MiB image, the 81920 sectors
    // passed to disk() below. --invariant replaces values that would vary between runs, such as
    // the volume ID, with constants. The test fails here if the tool is not installed.
    ASSERT_EQ(test::runCommand("mkfs.vfat -C -F 32 --invariant " + test::shellQuote(dir_.file("fat32.img")) + " 40960")
                  .exitCode,
              0);
    // The returned number goes into the table below, so attaching must come first; a negative one
    // means failure.
    const int fat32 = registry_.attachImage(dir_.file("fat32.img"));
    ASSERT_GE(fat32, 0);
    struct Case {
        const char* name;
        int disk;
        FileSystemKind fileSystem;
        bool estimateSolves;
        ParamsSource source;
        int estimatesRun;
    } cases[] = {
        {"FAT32 boot sector", fat32, FileSystemKind::Fat32, false, ParamsSource::BootSector, 0},
        {"no boot sector, estimated", 1, FileSystemKind::Fat32, true, ParamsSource::DirectoryClusters, 1},
        {"no boot sector, no estimate", 1, FileSystemKind::Fat32, false, ParamsSource::None, 1},
    };
    for (const auto& c : cases) {
        DriveSelection s = disk(c.disk, 81920);
        // Naming the file system keeps the zero-filled disk 1 from being refused with
        // NoFileSystem, so that its target can reach the parameter step.
        s.fileSystemChoice = c.fileSystem;
        fs::ScanTarget target = ScanRequest::from(s, reader_).target;
        fs::PartitionParams working;
        bool unusable = false;
        fs::ParamsJob job(reader_, target, working, unusable);
        int runs = 0;
        const ParamsSource source = solvePartitionParameters(job, [&](fs::ParamsJob&) {
            ++runs;
            return c.estimateSolves;
        });
        EXPECT_EQ(source, c.source) << c.name;
        EXPECT_EQ(runs, c.estimatesRun) << c.name;
        if (c.source == ParamsSource::BootSector) {
            EXPECT_GT(working.SPC, 0u) << c.name;
        }
    }
}

}  // namespace
}  // namespace salvage::search
