#pragma once
// Where a deleted file's clusters most likely lie once its chain is gone.
// Deleting frees the chain, but the file was written into free clusters from
// its first one on, passing over the clusters other files held then. A
// cluster a live file owns now holds that file's data, whether or not it
// once held the deleted one's: the walk passes over it and takes the next
// cluster that no live file owns instead.

#include <cstdint>
#include <optional>
#include <vector>

#include "fs/allocation_map.h"

namespace salvage::fs {

struct ClusterRun {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    bool operator==(const ClusterRun&) const = default;
};

// The `clustersNeeded` clusters of a deleted file from `firstCluster`, in
// file order and joined into runs: every cluster `allocation` does not mark
// in use (free, or one it cannot tell about), the ones it marks in use passed
// over. From `clusterEnd` (one past the volume's last cluster) on, nothing
// is passed over: the rest follows contiguously, as a contiguous read from
// the start would run past the volume's end too.
//
// Nullopt when the map marks the first cluster in use (newer data took the
// file's start: it is overwritten, and nothing tells where the rest went) or
// cannot tell about it: the caller reads contiguously, as without a map.
std::optional<std::vector<ClusterRun>> walkFreeClusters(const AllocationMap& allocation, std::uint64_t firstCluster,
                                                        std::uint64_t clustersNeeded, std::uint64_t clusterEnd);

}  // namespace salvage::fs
