#pragma once
// The search inside a logical drive for file systems other than the one it
// shows (a drive formatted again over an older one): the drive's own device
// is read whole with the thorough scan's tests, and every file system found
// becomes a record of the FoundFileSystemTable under the drive's volume path
// and, when a tree is given, a "Recognised" item under the drive's item,
// which Deep Search can then scan.

#include <cstdint>
#include <string>

#include "common/scan_progress.h"
#include "results/found_file_system_table.h"
#include "search/partitions/partition_search.h"
#include "storage/drive_tree.h"
#include "storage/sector_reader.h"

namespace salvage::search::partitions {

struct LogicalDriveTarget {
    std::string volumePath;                             // the drive's own device, read from its sector 0
    std::uint64_t totalSectors = 0;                     // sectors read
    std::uint64_t volumeEnd = 0;                        // nothing found may end past it
    storage::DriveItemId item = storage::kNoDriveItem;  // the drive's item in `tree`
};

// "Recognised%d - %s - %s": number, size text, type.
std::string recognisedItemText(std::uint32_t number, const std::string& sizeText, const std::string& type);

// Searches the drive. A file system is recorded when the table holds no
// record of the drive with the same type, first sector and end, and its end
// lies within volumeEnd; numbers go on from the drive's records already there.
// `params` works parameters out on the drive's device.
PartitionSearchResult searchLogicalDrive(storage::SectorReader& reader, const LogicalDriveTarget& drive,
                                         results::FoundFileSystemTable& table, storage::DriveTree* tree,
                                         const PartitionParamsFn& params, ScanProgress& progress);

}  // namespace salvage::search::partitions
