#pragma once
// The Deep Search sweep for FAT16 and FAT32: every sector of the range,
// read in blocks of 1024 sectors and tested in place for a boot sector, the
// first sector of a directory cluster, or an orphan directory sector.

#include "common/partition_params.h"
#include "fs/volume_reader.h"
#include "search/deep/deep_search.h"

namespace salvage::search::deep {

// Sweeps target.firstSector to target.endSector (within byteLimit) into the
// state's tables; `working` are the parameters computed before the sweep.
// Ends early when a stop is requested.
void sweepFat(const fs::VolumeReader& volume, DeepSearchState& state, const fs::ScanTarget& target,
              const fs::PartitionParams& working);

}  // namespace salvage::search::deep
