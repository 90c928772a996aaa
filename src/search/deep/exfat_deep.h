#pragma once
// Deep Search of exFAT: every sector of the range is tested for the start of
// a run of directory entry sets; from each one found the exFAT directory
// reader decodes the sets into folder and entry records, and the sweep goes
// on after the sectors it read. The rebuild hangs the folders together by
// their first clusters; files whose folder was never read get a numbered
// folder under "KVR_Miscellaneous".

#include <cstdint>

#include "common/partition_params.h"
#include "fs/volume_reader.h"
#include "search/deep/deep_search.h"

namespace salvage::search::deep {

// True for a sector whose first entries look like the start of entry sets
// (a volume label, file, stream extension or file-name entry, live or
// deleted, followed by what such an entry is followed by).
bool isExfatDirectoryStart(const std::uint8_t* sector);

// Sweeps the range: the root directory first when the parameters know it,
// then every sector. Ends early when a stop is requested.
void sweepExfat(const fs::VolumeReader& volume, DeepSearchState& state, const fs::ScanTarget& target,
                const fs::PartitionParams& working);

// Sorts the records and hangs every folder into the tree.
void rebuildExfat(DeepSearchState& state);

}  // namespace salvage::search::deep
