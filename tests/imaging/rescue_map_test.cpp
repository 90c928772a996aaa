/*
 * Checks how a RescueMap splits and joins its blocks as ranges are marked, how it is searched
 * forwards and backwards, and how unreadableRanges turns it into ranges of 512-byte units. A new
 * map is a single untried block over its whole size, and each mark overwrites what was there, so
 * the order of marks matters.
 */
#include "imaging/rescue_map.h"

#include <gtest/gtest.h>

#include "imaging/map_unreadable.h"

namespace salvage::imaging {
namespace {

using S = BlockStatus;

struct MarkCase {
    const char* name;
    std::vector<std::tuple<std::uint64_t, std::uint64_t, S>> marks;  // applied in order on a map of 100 bytes
    std::vector<MapBlock> expected;
};

class RescueMapMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(RescueMapMarks, SplitsAndMergesBlocks) {
    RescueMap map(100);
    for (const auto& [pos, size, status] : GetParam().marks) map.mark(pos, size, status);
    EXPECT_EQ(map.blocks(), GetParam().expected);
    // Each block must start where the one before ended, and the last must end at 100, so the
    // blocks cover the map without gap or overlap.
    std::uint64_t covered = 0;
    for (const MapBlock& b : map.blocks()) {
        EXPECT_EQ(b.pos, covered) << "blocks must touch";
        covered = b.end();
    }
    EXPECT_EQ(covered, 100u);
}

// In over_several_blocks the last mark covers 15 to 55: it cuts the bad block at 10 down to 5
// bytes, swallows what lies between, and leaves 55 to 60 of the bad block at 50. In
// end_cut_at_size, 90 + 50 passes the end, so 10 bytes remain.
INSTANTIATE_TEST_SUITE_P(
    Cases, RescueMapMarks,
    ::testing::Values(
        MarkCase{
            "middle", {{10, 20, S::Finished}}, {{0, 10, S::NonTried}, {10, 20, S::Finished}, {30, 70, S::NonTried}}},
        MarkCase{"start", {{0, 10, S::Bad}}, {{0, 10, S::Bad}, {10, 90, S::NonTried}}},
        MarkCase{"end_cut_at_size", {{90, 50, S::Bad}}, {{0, 90, S::NonTried}, {90, 10, S::Bad}}},
        MarkCase{"neighbours_of_one_status_join",
                 {{0, 10, S::Finished}, {10, 10, S::Finished}},
                 {{0, 20, S::Finished}, {20, 80, S::NonTried}}},
        MarkCase{"filling_a_gap_joins_three",
                 {{0, 10, S::Finished}, {20, 80, S::Finished}, {10, 10, S::Finished}},
                 {{0, 100, S::Finished}}},
        MarkCase{
            "over_several_blocks",
            {{10, 10, S::Bad}, {30, 10, S::Finished}, {50, 10, S::Bad}, {15, 40, S::NonScraped}},
            {{0, 10, S::NonTried}, {10, 5, S::Bad}, {15, 40, S::NonScraped}, {55, 5, S::Bad}, {60, 40, S::NonTried}}},
        MarkCase{"inside_one_block_of_same_status", {{0, 100, S::Bad}, {40, 10, S::Bad}}, {{0, 100, S::Bad}}},
        MarkCase{"past_end_ignored", {{100, 10, S::Bad}, {5, 0, S::Bad}}, {{0, 100, S::NonTried}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RescueMap, FindsBlocksOfAStatusFromAPositionEitherWay) {
    RescueMap map(100);
    map.mark(10, 10, S::Bad);
    map.mark(50, 10, S::Bad);
    EXPECT_EQ(map.nextBlock(S::Bad, 0), (MapBlock{10, 10, S::Bad}));
    // A search that starts inside a block returns only the part from there on: 15 to 20.
    EXPECT_EQ(map.nextBlock(S::Bad, 15), (MapBlock{15, 5, S::Bad}));
    EXPECT_EQ(map.nextBlock(S::Bad, 20), (MapBlock{50, 10, S::Bad}));
    EXPECT_FALSE(map.nextBlock(S::Bad, 60));
    EXPECT_EQ(map.previousBlock(S::Bad, 100), (MapBlock{50, 10, S::Bad}));
    // Backwards the position is an exclusive end: from 55 the block is cut to 50 to 55, and from
    // 50 it no longer counts.
    EXPECT_EQ(map.previousBlock(S::Bad, 55), (MapBlock{50, 5, S::Bad}));
    EXPECT_EQ(map.previousBlock(S::Bad, 50), (MapBlock{10, 10, S::Bad}));
    EXPECT_FALSE(map.previousBlock(S::Bad, 10));
    EXPECT_EQ(map.bytesWith(S::Bad), 20u);
    EXPECT_EQ(map.areasWith(S::Bad), 2u);
    EXPECT_EQ(map.statusAt(12), S::Bad);
    EXPECT_EQ(map.statusAt(20), S::NonTried);
}

TEST(RescueMap, UnreadableRangesCoverEveryBlockNotRescuedInWholeUnits) {
    // 4096-byte sectors: one bad sector is eight units; an untried tail
    // counts as well (no data of the source there); neighbours join.
    RescueMap map(10 * 4096);
    map.mark(0, 10 * 4096, S::Finished);
    map.mark(4096, 4096, S::Bad);
    map.mark(2 * 4096, 4096, S::NonScraped);
    map.mark(9 * 4096, 4096, S::NonTried);
    // The bad and the unscraped block touch, so they give one range: 4096 / 512 = 8, for 16 units.
    // The untried tail starts at 9 * 8 = 72.
    const auto ranges = unreadableRanges(map);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], (storage::UnreadableRange{8, 16}));
    EXPECT_EQ(ranges[1], (storage::UnreadableRange{72, 8}));

    // A block that ends inside a unit takes the whole unit.
    RescueMap odd(1000);
    odd.mark(0, 1000, S::Finished);
    odd.mark(600, 10, S::Bad);
    EXPECT_EQ(unreadableRanges(odd), (std::vector<storage::UnreadableRange>{{1, 1}}));

    // A mapfile may name a size up to the largest position: the last unit
    // still counts, rounding up does not wrap.
    RescueMap huge(UINT64_MAX);
    // The expected count is 2^55 units. Adding 511 to the end before dividing would wrap to 510
    // and give none.
    const auto tail = unreadableRanges(huge);
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_EQ(tail[0], (storage::UnreadableRange{0, UINT64_MAX / 512 + 1}));
}

}  // namespace
}  // namespace salvage::imaging
