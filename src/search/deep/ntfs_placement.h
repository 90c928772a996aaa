#pragma once
// Where an NTFS volume lies on the device when the selection does not start
// with its boot sector (a whole disk, a range): worked out after the sweep
// from the NTFS boot sectors it passed (or their copies at the volume ends)
// and, when none is usable, from the copies of the $MFT record, whose data
// runs say how far the MFT and its mirror lie from cluster 0.

#include <cstdint>
#include <optional>

#include "common/partition_params.h"
#include "search/deep/deep_tables.h"
#include "storage/sector_reader.h"

namespace salvage::search {
struct DeepSearchState;
}

namespace salvage::search::deep {

// The volume found: its parameters and its extent on the device.
struct NtfsPlacement {
    fs::PartitionParams params;
    std::uint64_t partitionStart = 0;
    std::uint64_t partitionEnd = 0;  // one past the last sector; 0: not known
};

// A boot sector of the sweep that a computation from it accepts (the MFT it
// names is there), the first in sweep order; else the placement under which
// a copy of $MFT lies where its own runs say and most directories' index
// blocks, and the mirror's copy of record 0, are found. Nullopt when neither
// gives one that is better than cluster 0 at the selection's first sector.
std::optional<NtfsPlacement> placeNtfsVolume(storage::SectorReader& reader, const DeepSearchState& state,
                                             const fs::ScanTarget& target);

// The sectors per cluster and cluster 0 under which `mft` (a copy of record
// 0) lies at its own first cluster, scored by index blocks and the mirror.
struct MftPlacementScore {
    std::uint32_t spc = 0;
    std::uint64_t cluster0Start = 0;
    std::size_t score = 0;
};
std::optional<MftPlacementScore> placeByMftRecord(const DeepSearchState& state, const MftSelfRecord& mft,
                                                  std::uint64_t firstSector);

}  // namespace salvage::search::deep
