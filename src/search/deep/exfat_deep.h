#pragma once
// Deep Search of exFAT: every sector of the range is tested for the start of
// a run of directory entry sets; from each one found the exFAT directory
// reader decodes the sets into folder and entry records, and the sweep goes
// on after the sectors it read. The rebuild hangs the folders together by
// their first clusters; files whose folder was never read get a numbered
// folder under "KVR_Miscellaneous".

#include <array>
#include <cstdint>
#include <unordered_map>

#include "common/partition_params.h"
#include "fs/volume_reader.h"
#include "results/place_folder.h"
#include "results/scan_records.h"
#include "search/deep/deep_search.h"

namespace salvage::search::deep {

// True for a sector whose first entries look like the start of entry sets
// (a volume label, file, stream extension or file-name entry, live or
// deleted, followed by what such an entry is followed by).
bool isExfatDirectoryStart(const std::uint8_t* sector);
// The first bytes that test lets through: the entry types of a file, stream
// extension, file-name and volume-label entry, live and deleted.
inline constexpr std::array<std::uint8_t, 8> kExfatStartTypes = {0x85, 0x05, 0xC0, 0x40, 0xC1, 0x41, 0x83, 0x03};

// A directory read to the end of a cluster without meeting its end goes on
// in another cluster, whose records the sweep reads with that cluster as
// their parent: next cluster -> the parent the directory's records carry.
using ContinuationClusters = std::unordered_map<std::uint64_t, std::uint64_t>;

// Sweeps the range: the root directory first when the parameters know it,
// then every sector. Ends early when a stop is requested. Returns where the
// directories read go on: the cluster the FAT names, or the next one when
// the FAT gives none (a directory stored in one piece).
ContinuationClusters sweepExfat(const fs::VolumeReader& volume, DeepSearchState& state, const fs::ScanTarget& target,
                                const fs::PartitionParams& working);

// Gives the records whose parent is a continuation cluster, where no folder
// starts, the parent of the directory it continues.
void joinContinuationClusters(results::ScanRecords& records, const ContinuationClusters& continuations);

// Joins continuation clusters, sorts the records and hangs every folder
// into the tree.
void rebuildExfat(DeepSearchState& state, const results::PlaceOptions& placement,
                  const ContinuationClusters& continuations = {});

}  // namespace salvage::search::deep
