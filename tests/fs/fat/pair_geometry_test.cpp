// The geometry two directory clusters imply, and the kind a cluster number
// needs.

#include "fs/fat/pair_geometry.h"

#include <gtest/gtest.h>

#include <optional>

namespace salvage::fs {
namespace {

// Each pair is a sector and the cluster number found there. In the first case 16 sectors over 2
// clusters give 8 per cluster, and 10000 - 3 * 8 puts cluster 0 at 9976. The last case divides
// evenly too, but 100 * 8 exceeds sector 100, so cluster 0 would lie before the disk's start.
TEST(DeepPairGeometry, TwoDirectoryClustersGiveClusterSizeAndClusterZero) {
    struct Case {
        const char* what;
        std::uint64_t s1, k1, s2, k2;
        std::optional<std::uint64_t> spc, cluster0;
    } cases[] = {
        {"clusters 3 and 5 at 10000 and 10016", 10000, 3, 10016, 5, 8, 9976},
        {"one sector per cluster", 5000, 10, 5007, 17, 1, 4990},
        {"three sectors per cluster is no FAT geometry", 10000, 3, 10006, 5, std::nullopt, std::nullopt},
        {"the later cluster lies before the earlier one", 10016, 5, 10000, 3, std::nullopt, std::nullopt},
        {"sectors do not divide by clusters", 10000, 3, 10017, 5, std::nullopt, std::nullopt},
        {"more than 128 sectors per cluster", 100000, 3, 100512, 5, std::nullopt, std::nullopt},
        {"cluster numbers as large as the sectors", 100, 100, 108, 101, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto g = pairGeometry(c.s1, c.k1, c.s2, c.k2);
        // Must be an ASSERT: a geometry where none is expected would otherwise dereference an
        // empty optional below.
        ASSERT_EQ(g.has_value(), c.spc.has_value()) << c.what;
        if (g) {
            EXPECT_EQ(g->SPC, *c.spc) << c.what;
            EXPECT_EQ(g->Cluster0Start, *c.cluster0) << c.what;
        }
    }
}

// 65536 is the last number that leaves Fat16 alone. A small number never turns Fat32 back.
TEST(DeepPairGeometry, ClusterNumbersBeyondSixteenBitsNeedFat32) {
    EXPECT_EQ(fatKindHolding(FileSystemKind::Fat16, 65536), FileSystemKind::Fat16);
    EXPECT_EQ(fatKindHolding(FileSystemKind::Fat16, 65537), FileSystemKind::Fat32);
    EXPECT_EQ(fatKindHolding(FileSystemKind::Fat32, 3), FileSystemKind::Fat32);
}

}  // namespace
}  // namespace salvage::fs
