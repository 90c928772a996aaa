// The row the Deep Search FAT sweep keeps of a directory cluster's first
// sector: its own cluster, its parent's and the time of its "." entry.

#include "search/deep/fat_sector_tests.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "fs/fat/fat_test_builders.h"

namespace salvage::search::deep {
namespace {

using Bytes = std::array<std::uint8_t, 512>;

TEST(DeepDirectoryCluster, SelfParentAndTimeOfTheDotEntries) {
    Bytes b{};
    const auto dot = fs::test::shortEntry(".", 0x10, 0x12345, 0, fs::test::fatDate(2021, 3, 4), 0x1234);
    const auto dotdot = fs::test::shortEntry("..", 0x10, 0x20001, 0);
    std::memcpy(b.data(), dot.data(), 32);
    std::memcpy(b.data() + 32, dotdot.data(), 32);
    ASSERT_TRUE(isDotDirectory(b));
    const DirClusterRow row = dirClusterRow(b, 777);
    EXPECT_EQ(row.Sector, 777u);
    EXPECT_EQ(row.selfCluster, 0x12345u);
    EXPECT_EQ(row.parentCluster, 0x20001u);
    EXPECT_EQ(row.date, fs::test::fatDate(2021, 3, 4));
    EXPECT_EQ(row.time, 0x1234);
    EXPECT_FALSE(row.assigned());
    b[33] = 'X';
    EXPECT_FALSE(isDotDirectory(b));
}

}  // namespace
}  // namespace salvage::search::deep
