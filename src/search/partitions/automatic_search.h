#pragma once
// The partition search a scan starts for itself: a Basic or Deep scan of a
// whole disk that lists no partition, whose range holds no NTFS boot sector
// at either end, searches the disk in the mode last chosen and goes on with
// the partition it found instead of the whole disk. Nothing is added to the
// drive tree and nothing is counted as found.

#include <optional>

#include "common/file_system_kind.h"
#include "common/scan_progress.h"
#include "fs/boot_params.h"
#include "search/partitions/partition_boot.h"
#include "search/partitions/partition_recorder.h"
#include "storage/sector_reader.h"

namespace salvage::search::partitions {

struct AutomaticSearch {
    // The mode last chosen for a partition search; None reads nothing.
    PartitionScanMode mode = PartitionScanMode::None;
    PartitionSearchDisk disk;
    PartitionParamsFn params;
    // Set by the caller when the selection is a physical disk with no
    // partition under it.
    bool wholeDiskWithoutPartitions = false;
    // Scans the screen started before this one (the search runs for the first).
    unsigned scansBefore = 0;
    // Only partitions of this file system become the target (Deep Search
    // looks for the one the user chose); any when Unknown.
    FileSystemKind onlyFileSystem = FileSystemKind::Unknown;
    // A partition of this file system becomes the target before any other
    // found (Basic Search scans the file system asked for where the disk
    // has one, and else what it found); none preferred when Unknown.
    FileSystemKind preferredFileSystem = FileSystemKind::Unknown;
};

// Runs the search over the disk without touching the drive tree. Returns the
// partition the scan goes on with: the first the cylinder scan finds, the
// last the standard and thorough scans find; nullopt when none.
std::optional<KnownPartition> runAutomaticSearch(storage::SectorReader& reader, const AutomaticSearch& search,
                                                 ScanProgress& progress);

// Lets `job` start the search when its boot sectors are missing (see
// fs::ParamsJob). When a partition is found, the job's target moves to it
// (file system, range and partition bounds) and its parameters go into the
// job's working parameters: from its boot sector, else those the thorough
// scan derived. The hook answers whether there were any; without them the
// target stays the whole disk. The progress shows the search while it runs
// and the target's range after it.
void armAutomaticSearch(fs::ParamsJob& job, storage::SectorReader& reader, const AutomaticSearch& search,
                        ScanProgress& progress);

}  // namespace salvage::search::partitions
