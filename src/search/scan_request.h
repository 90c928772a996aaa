#pragma once
// The one way from what the user picked to the ScanTarget a search works on,
// for the desktop program and the command line alike: a drive-tree item (a
// whole disk, a sector range of it, a listed partition, a logical drive, a
// file system the partition search found) and the choices the front end
// asked for. Also the one "from the boot sector, else estimated" step that
// works out the target's parameters.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/partition_params.h"
#include "fs/boot_params.h"
#include "storage/disk_table.h"
#include "storage/drive_info.h"
#include "storage/drive_tree.h"
#include "storage/sector_reader.h"

namespace salvage::search {

// Sectors from `first` up to `end` (one past the last).
struct SectorRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

// What is selected, as a scan needs it. The drive tree gives the first
// fields; the front end adds what it asked or was told.
struct DriveSelection {
    DriveItemKind kind = DriveItemKind::None;
    int diskNumber = -1;
    std::uint64_t diskSectors = 0;  // total sectors of the disk (of a found file system's drive)
    // A listed partition; for a found file system, its sectors on its drive.
    std::optional<storage::PartitionEntry> partition = {};
    std::string fileSystem = {};                          // a partition's or logical drive's type name
    std::shared_ptr<const storage::DriveInfo> info = {};  // disk or logical drive
    std::string volumePath = {};                          // a logical drive's (or a found file system's drive's) device

    SearchMode searchMode = SearchMode::Basic;
    // The file system the user named; without one, a partition or logical
    // drive is read as the one listed and a disk as its first sector says.
    std::optional<FileSystemKind> fileSystemChoice = {};
    // A disk whose first sector holds no boot sector is read as the file
    // system its size suggests (the desktop program, for a disk without
    // partitions); otherwise it is refused.
    bool guessFileSystemBySize = false;
    // A logical drive: its area on its disk, or its own device from sector 0.
    bool logicalDriveOnDisk = true;
    // The part to scan, in sectors of the device read; none: all of it.
    std::optional<SectorRange> range = {};
    // A range of a whole disk taken as a partition of its own (the command
    // line's --start/--end): its boot sector is read at its first sector.
    bool rangeIsPartition = false;
};

enum class ScanRefusal {
    None,
    NotScannable,           // the roots, or nothing selected
    EmptyRange,             // the range, partition or logical drive holds no sector of the disk
    EmptyDisk,              // a disk of no whole sector
    UnreadableFirstSector,  // a disk's first sector to read could not be read
    NoFileSystem,           // a disk's first sector holds no boot sector a search reads
};

struct ScanRequest {
    // Complete whenever the selection is scannable, also when refused for
    // its file system (its fileSystem then Unknown), so that a front end can
    // run its own checks of the range first.
    fs::ScanTarget target;
    ScanRefusal refusal = ScanRefusal::None;
    bool fileSystemFromBootSector = false;  // recognised from the first sector read

    explicit operator bool() const { return refusal == ScanRefusal::None; }

    // Reads the first sector of a disk when the file system is neither
    // chosen nor listed; nothing else.
    static ScanRequest from(const DriveSelection& selection, storage::SectorReader& reader);
};

// How the parameters of a target were worked out.
enum class ParamsSource { BootSector, DirectoryClusters, None };

// From the target's boot sector; when that fails, for FAT, from the
// directory clusters a sweep finds (`estimate`; a front end may run
// fs::estimateFatParameters with a progress display of its own).
using ParamsEstimate = std::function<bool(fs::ParamsJob&)>;
ParamsSource solvePartitionParameters(fs::ParamsJob& job, const ParamsEstimate& estimate = fs::estimateFatParameters);

}  // namespace salvage::search
