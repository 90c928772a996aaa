#pragma once
// The search for partitions a disk's table does not list: opens the disk
// for itself, runs the scan of the chosen mode and adds every partition it
// finds to the disk table and, under the disk, to the drive tree, where a
// search can then select it like a listed one.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/scan_progress.h"
#include "search/partitions/partition_boot.h"
#include "search/partitions/partition_recorder.h"
#include "storage/sector_reader.h"

namespace salvage::search::partitions {

// The mode names the command line takes: "standard", "advanced", "cylinder".
std::optional<PartitionScanMode> partitionScanModeNamed(const std::string& name);

// "Searching Partitions by Standard Mode:" (cylinder and standard),
// "Searching Partitions by Advanced Mode:", else "\nSearching Partitions...".
std::string partitionSearchStatusText(PartitionScanMode mode);

// "Found N more partitions in selected Disk ( Disk - D )" ("partition" for one), or "No more
// partitions found in selected Disk ( Disk - %d )" when none was found.
std::string partitionSearchResultText(std::size_t found, int disk);

struct PartitionSearchResult {
    std::vector<FoundPartition> found;
    bool opened = false;   // the disk could be opened
    bool stopped = false;  // a stop ended it; what was recorded stays
};

// Runs one search over `disk`, recording into `drives`. `params` works out
// the parameters of partitions (see PartitionRecorder); `progress` carries
// the position and the stop request.
PartitionSearchResult runPartitionSearch(storage::SectorReader& reader, storage::DriveState& drives,
                                         const PartitionSearchDisk& disk, PartitionScanMode mode,
                                         const PartitionParamsFn& params, ScanProgress& progress);

// Whether the after-listing search reads `disk`: its item is a disk item of
// removable media.
bool searchedAfterListing(const storage::DriveState& drives, const storage::SmpParam& disk);

// After a listing: the cylinder scan over each removable disk the listing
// left without a partition, in listing order. `params` gives the parameter
// function of a disk number; `done` hears each disk's result (its number
// and what was found). A stop ends it at the next read.
using AfterListingDone = std::function<void(int disk, const PartitionSearchResult& result)>;
void afterListingSearch(storage::SectorReader& reader, storage::DriveState& drives,
                        const std::function<PartitionParamsFn(int disk)>& params, ScanProgress& progress,
                        const AfterListingDone& done = {});

}  // namespace salvage::search::partitions
