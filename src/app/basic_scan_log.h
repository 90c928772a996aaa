#pragma once
// A Basic Search and its scanning log: the log state written from a finished
// scan, and a loaded log's target and parameters put back into a scan.
// Shared by the desktop screen and the command line.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/product_profile.h"
#include "results/partition_context_table.h"
#include "scanlog/scan_log_state.h"
#include "search/basic/basic_search.h"
#include "storage/disk_table.h"
#include "storage/drive_listing.h"
#include "storage/sector_reader.h"

namespace salvage::app {

// The drives listed now, in the forms a log's drive reference names them.
struct LogDriveLists {
    std::vector<std::string> diskIdentities;  // model||size text||total sectors||disk number
    std::vector<std::string> volumeList;      // volume path|total sectors
    // For each listed disk number, the partitions a Deep log records around
    // its target (the log's PartitionContextTable).
    std::map<int, std::vector<results::PartitionContextRow>> partitionContexts;
};

// Lists the disks and logical drives the profile allows (attached images
// included), as a log is matched against them.
LogDriveLists listLogDrives(storage::SectorReader& reader, const ProductProfile& profile);
LogDriveLists logDriveLists(const storage::DriveState& drives);

// The rows of a disk's partitions as the PartitionContextTable holds them:
// "Drive" the disk number, "Part" from 1, the first sector (twice), the end
// cut to the disk's end, and that end.
std::vector<results::PartitionContextRow> partitionContextRows(int disk, const storage::DiskSlot& slot,
                                                               std::uint64_t diskEnd);

// The log state of a finished Basic Search: header, drive reference, scan
// target and parameters, and `scanDescription`. A "Logical" selection read
// through its volume, and a file system found inside one, is named by its
// volume path ("LOG"), which must be listed in `drives`; anything else by
// the disk's identity ("PHY"), which must be listed in `drives`: nullopt
// when it is not (the disk has gone since the scan). A Deep Search of a disk
// also records the disk's partitions.
std::optional<scanlog::ScanLogState> basicScanLogState(const search::BasicSearchState& scan,
                                                       const LogDriveLists& drives, std::string scanDescription,
                                                       std::uint32_t sectorSize = 512);

// Puts a loaded Basic log's scan target and working parameters into `scan`,
// whose records already hold the loaded tree and entries, marks it finished
// and, for NTFS, reads the MFT's own runs from the volume (they are not in
// the log).
void adoptBasicScanLog(storage::SectorReader& reader, search::BasicSearchState& scan, const scanlog::ScanLogState& log);

}  // namespace salvage::app
