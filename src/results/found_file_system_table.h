#pragma once
// FoundFileSystemTable: the file systems the search of a logical drive found
// inside it, other than the one it shows, in the order found. Readers find a
// drive's records by its volume path, and a record by its drive-tree item.

#include <cstdint>
#include <string>

#include "common/bytes.h"
#include "common/file_system_kind.h"
#include "common/partition_params.h"
#include "results/record_table.h"
#include "storage/drive_item_id.h"
#include "storage/format_size.h"

namespace salvage::results {

struct FoundFileSystem {
    std::string volumePath;    // the drive's own device, which the search read
    std::uint32_t number = 0;  // within the drive, from 1
    FileSystemKind type = FileSystemKind::Unknown;
    std::uint64_t startSector = 0;  // within the drive
    std::uint64_t endSector = 0;    // the sector after its end
    // Its geometry as the search worked it out; zero where not known.
    fs::PartitionParams params;
    // Its "Recognised" item under the drive's item; kNoDriveItem when the
    // search was given no tree.
    storage::DriveItemId item = storage::kNoDriveItem;

    // "Recognised<number>": its name within the drive.
    std::string name() const { return "Recognised" + std::to_string(number); }
    // Its size as its item and a scan's description show it.
    std::string sizeText() const { return storage::formatSize((endSector - startSector) * kSectorSize); }
};

class FoundFileSystemTable : public RecordTable<FoundFileSystem> {};

}  // namespace salvage::results
