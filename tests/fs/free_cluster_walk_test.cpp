// The walk that places a deleted file whose chain is gone: from its first
// cluster on, around the clusters a live file owns, contiguous where the
// allocation map cannot tell, and on past the volume's end as a contiguous
// read would go.

#include "fs/free_cluster_walk.h"

#include <gtest/gtest.h>

#include <set>

namespace salvage::fs {
namespace {

// Clusters of `inUse` are in use, those of `unknown` and from `mapEnd` on
// the map cannot tell about, all others are free.
class SetAllocation : public AllocationMap {
public:
    SetAllocation(std::set<std::uint64_t> inUse, std::set<std::uint64_t> unknown, std::uint64_t mapEnd)
        : inUse_(std::move(inUse)), unknown_(std::move(unknown)), mapEnd_(mapEnd) {}

    std::optional<bool> anyInUse(std::uint64_t first, std::uint64_t count) const override {
        ++questions;
        if (count == 0 || first + count > mapEnd_) return std::nullopt;
        for (std::uint64_t c = first; c < first + count; ++c) {
            if (inUse_.contains(c)) return true;
            if (unknown_.contains(c)) return std::nullopt;
        }
        return false;
    }

    mutable int questions = 0;

private:
    std::set<std::uint64_t> inUse_, unknown_;
    std::uint64_t mapEnd_;
};

std::set<std::uint64_t> range(std::uint64_t first, std::uint64_t last) {
    std::set<std::uint64_t> out;
    for (std::uint64_t c = first; c <= last; ++c) out.insert(c);
    return out;
}

TEST(FreeClusterWalk, PassesOverLiveClustersOnly) {
    using Runs = std::vector<ClusterRun>;
    struct Case {
        const char* what;
        std::set<std::uint64_t> inUse, unknown;
        std::uint64_t first, needed, clusterEnd;
        std::optional<Runs> runs;
    } cases[] = {
        {"nothing in use", {}, {}, 10, 5, 100, Runs{{10, 5}}},
        {"hole, then a live run, then free", range(13, 15), {}, 10, 6, 100, Runs{{10, 3}, {16, 3}}},
        {"two live runs", {12, 14, 15}, {}, 10, 5, 100, Runs{{10, 2}, {13, 1}, {16, 2}}},
        {"live clusters before the start do not count", range(2, 9), {}, 10, 3, 100, Runs{{10, 3}}},
        {"live at the very first cluster: overwritten", {10}, {}, 10, 4, 100, std::nullopt},
        {"first cluster not known", {}, {10}, 10, 4, 100, std::nullopt},
        {"not known further on: read as it lies", {14}, {12, 13}, 10, 5, 100, Runs{{10, 4}, {15, 1}}},
        {"off the volume's end: the rest follows on", range(15, 19), {}, 12, 6, 20, Runs{{12, 3}, {20, 3}}},
        {"live up to the end", {19}, {}, 18, 3, 20, Runs{{18, 1}, {20, 2}}},
        {"starts past the end", {}, {}, 25, 4, 20, Runs{{25, 4}}},
        {"nothing needed", {}, {}, 10, 0, 100, Runs{}},
    };
    for (const auto& c : cases) {
        const SetAllocation map(c.inUse, c.unknown, 50);
        EXPECT_EQ(walkFreeClusters(map, c.first, c.needed, c.clusterEnd), c.runs) << c.what;
    }
}

// A long file crossing one live cluster costs a few dozen questions, not
// one per cluster.
TEST(FreeClusterWalk, LongFreeStretchesAreAskedForAtOnce) {
    const SetAllocation map({100'000}, {}, 1'000'000);
    const auto runs = walkFreeClusters(map, 2, 200'000, 1'000'000);
    ASSERT_TRUE(runs);
    EXPECT_EQ(*runs, (std::vector<ClusterRun>{{2, 99'998}, {100'001, 100'002}}));
    EXPECT_LT(map.questions, 400);
}

}  // namespace
}  // namespace salvage::fs
