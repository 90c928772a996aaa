#pragma once
// Deep Search of NTFS: every sector of the range is tested for an MFT record
// ("FILE", 1024 bytes, or 4096 on volumes of 4096-byte sectors) or an index
// record ("INDX"), whose entries are read while the sweep holds it. Files become entry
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

// The entries of the index records the sweep read: files whose own MFT
// record was not found (marked fromIndexRecord, with the index entry's name
// and size), each once, and folders not placed yet. A file whose record was
// found is that record's alone: the record gives its name and size.
void assignIndexEntries(DeepSearchState& state);

// Removes the mirror's copies of the first file records whose MFT record
// was found too (each such file is listed once, from the MFT).
void dropMirrorRepeats(DeepSearchState& state);

// Sorts the records, drops the mirror's repeats, adds the index entries and
// hangs every folder into the tree; what has no parent goes under
// "KVR_Miscellaneous".
void rebuildNtfs(const fs::VolumeReader& volume, DeepSearchState& state, const results::PlaceOptions& placement);

}  // namespace salvage::search::deep
