#pragma once
// The parameters the search compares partitions by, worked out from a
// partition's boot sector as a scan of it would (computePartitionParameters).

#include <string>

#include "search/partitions/partition_recorder.h"
#include "storage/sector_reader.h"

namespace salvage::search::partitions {

// Works parameters out on `devicePath` (a disk, or a logical drive's own
// device) with a handle of its own; nullopt when the boot sector gives none.
PartitionParamsFn bootSectorParams(storage::SectorReader& reader, std::string devicePath);

}  // namespace salvage::search::partitions
