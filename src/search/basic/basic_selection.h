#pragma once
// The BasicSelection of what the user picked: a ScanTarget the command line
// filled, a listed partition, a whole disk or a logical drive of the drive
// tree.

#include <cstdint>
#include <string>

#include "common/partition_params.h"
#include "search/basic/basic_search.h"
#include "storage/disk_table.h"
#include "storage/drive_info.h"

namespace salvage::search {

// The range, file system and device of `target`; `diskSectors` is the sector
// count of the disk it lies on.
BasicSelection selectionFromTarget(const fs::ScanTarget& target, std::uint64_t diskSectors);

// Partition `entry` of disk `disk` ("part"), numbered from 1 by its index.
BasicSelection partitionSelection(int disk, const storage::PartitionEntry& entry, FileSystemKind fileSystem,
                                  std::uint64_t diskSectors);

// The whole of disk `disk` ("Hard Disk") read as `fileSystem`.
BasicSelection diskSelection(int disk, FileSystemKind fileSystem, std::uint64_t diskSectors);

// A logical drive. `physical`: its area on its disk, from volumeStart to
// volumeEnd lowered to the disk's `diskSectors`; otherwise the volume itself
// at `volumeDevicePath` from sector 0 ("Logical").
BasicSelection logicalSelection(const storage::DriveInfo& volume, bool physical, std::uint64_t diskSectors,
                                const std::string& volumeDevicePath);

}  // namespace salvage::search
