#include "fs/free_cluster_walk.h"

#include <algorithm>

namespace salvage::fs {

namespace {

// Free clusters are asked for in stretches that double while they stay free
// (a file that crosses nothing costs a handful of questions), up to this
// many clusters at once.
constexpr std::uint64_t kLongestStretch = 1u << 16;

void take(std::vector<ClusterRun>& runs, std::uint64_t first, std::uint64_t count) {
    if (!runs.empty() && runs.back().first + runs.back().count == first)
        runs.back().count += count;
    else
        runs.push_back({first, count});
}

}  // namespace

std::optional<std::vector<ClusterRun>> walkFreeClusters(const AllocationMap& allocation, std::uint64_t firstCluster,
                                                        std::uint64_t clustersNeeded, std::uint64_t clusterEnd) {
    std::vector<ClusterRun> runs;
    if (clustersNeeded == 0) return runs;
    const auto firstInUse = allocation.anyInUse(firstCluster, 1);
    if (!firstInUse || *firstInUse) return std::nullopt;

    std::uint64_t cluster = firstCluster;
    std::uint64_t left = clustersNeeded;
    std::uint64_t stretch = 1;
    while (left > 0 && cluster < clusterEnd) {
        const std::uint64_t count = std::min({stretch, left, clusterEnd - cluster});
        const auto inUse = allocation.anyInUse(cluster, count);
        if (inUse == false) {
            take(runs, cluster, count);
            cluster += count;
            left -= count;
            stretch = std::min(stretch * 2, kLongestStretch);
            continue;
        }
        if (count > 1) {
            // Something in the stretch is in use or not known: cluster by
            // cluster until it is passed.
            stretch = 1;
            continue;
        }
        if (!inUse) {
            take(runs, cluster, 1);  // the map cannot tell: read as it lies
            --left;
        }
        ++cluster;
    }
    if (left > 0) take(runs, cluster, left);
    return runs;
}

}  // namespace salvage::fs
