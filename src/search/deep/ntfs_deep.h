#pragma once
// Deep Search of NTFS: every sector of the range is tested for an MFT record
// ("FILE", 1024 bytes) or an index record ("INDX"). Files become entry
// records, directories folder records (those of the root hang under "Root"
// at once); the rebuild adds the files and folders only index records
// still name and hangs everything together by parent numbers.

#include <cstdint>
#include <optional>

#include "common/partition_params.h"
#include "fs/volume_reader.h"
#include "results/place_folder.h"
#include "search/deep/deep_search.h"

namespace salvage::search::deep {

// Sweeps from working.mftStart when known, else target.firstSector, to
// target.endSector (within byteLimit). Ends early when a stop is requested.
// `placement`: how the folders found are placed (the engine's file system).
void sweepNtfs(const fs::VolumeReader& volume, DeepSearchState& state, const results::PlaceOptions& placement,
               const fs::ScanTarget& target, const fs::PartitionParams& working);

// The sectors per cluster under which most directories' first index block
// (their first index-allocation cluster, counted from `cluster0Start`) lands
// on an index record the sweep found; nullopt when none does.
std::optional<std::uint32_t> clusterSizeFromIndexBlocks(const DeepSearchState& state, std::uint64_t cluster0Start);

// The entries of the index records found: files not named by an MFT record
// of their own (marked fromIndexRecord, with the index entry's size) and
// folders not placed yet.
void assignIndexEntries(const fs::VolumeReader& volume, DeepSearchState& state);

// Sorts the records, adds the index entries and hangs every folder into the
// tree; what has no parent goes under "KVR_Miscellaneous".
void rebuildNtfs(const fs::VolumeReader& volume, DeepSearchState& state, const results::PlaceOptions& placement);

}  // namespace salvage::search::deep
