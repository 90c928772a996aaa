// The claimed spans a Deep Search hands the carving: ordered, joined where
// they touch or overlap, empty ones dropped.

#include <gtest/gtest.h>

#include "search/deep/signature_carving.h"

namespace salvage::search::deep {
namespace {

using signature::SectorSpan;

TEST(ClaimedSpans, MergeOrdersJoinsAndDropsEmpty) {
    struct Case {
        std::vector<SectorSpan> in;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    };
    const Case cases[] = {
        {{}, {}},
        {{{5, 5}, {7, 3}}, {}},
        {{{10, 20}, {0, 4}}, {{0, 4}, {10, 20}}},
        {{{0, 4}, {4, 8}}, {{0, 8}}},
        {{{0, 10}, {2, 3}, {9, 15}, {20, 21}}, {{0, 15}, {20, 21}}},
    };
    for (const Case& c : cases) {
        const auto merged = mergeSpans(c.in);
        ASSERT_EQ(merged.size(), c.out.size());
        for (std::size_t i = 0; i < merged.size(); ++i) {
            EXPECT_EQ(merged[i].first, c.out[i].first);
            EXPECT_EQ(merged[i].end, c.out[i].second);
        }
    }
}

}  // namespace
}  // namespace salvage::search::deep
