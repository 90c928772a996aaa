// Cutting a file's data where it leaves its volume: stretches in file order,
// sparse ones included, end at the first sector past the end.

#include "fs/file_data.h"

#include <gtest/gtest.h>

#include <limits>

namespace salvage::fs {
namespace {

TEST(CutDataAt, TheFileEndsWhereItsDataFirstLeavesTheVolume) {
    const DataExtent sparse4{0, 4, true};
    struct Case {
        const char* what;
        std::vector<DataExtent> extents;
        std::vector<DataExtent> kept;
        bool dropped;
    } cases[] = {
        {"inside", {{10, 5, false}, sparse4, {90, 10, false}}, {{10, 5, false}, sparse4, {90, 10, false}}, false},
        {"ends at the end", {{90, 10, false}}, {{90, 10, false}}, false},
        {"sparse, then across the end", {sparse4, {95, 10, false}}, {sparse4, {95, 5, false}}, true},
        // What follows the cut has no place in the file any more, sparse or not.
        {"across the end, then sparse and inside", {{95, 10, false}, sparse4, {10, 5, false}}, {{95, 5, false}}, true},
        {"past the end, then inside", {{10, 5, false}, {200, 5, false}, {20, 5, false}}, {{10, 5, false}}, true},
        {"starts at the end", {{100, 1, false}}, {}, true},
        {"a stretch of 2^64 - 1 sectors",
         {{50, std::numeric_limits<std::uint64_t>::max(), false}},
         {{50, 50, false}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileData data;
        data.extents = c.extents;
        EXPECT_EQ(cutDataAt(data, 100), c.dropped);
        EXPECT_EQ(data.extents, c.kept);
    }

    FileData resident;
    resident.resident = true;
    resident.residentBytes = {1, 2, 3};
    EXPECT_FALSE(cutDataAt(resident, 0));
    EXPECT_EQ(coveredBytes(resident), 3u);
}

TEST(CoveredBytes, SaturatesInsteadOfWrapping) {
    FileData data;
    data.extents = {{0, std::numeric_limits<std::uint64_t>::max() / 512, true}, {10, 2, false}};
    EXPECT_EQ(coveredBytes(data), std::numeric_limits<std::uint64_t>::max());
    data.extents = {{0, 3, true}, {10, 2, false}};
    EXPECT_EQ(coveredBytes(data), 5u * 512);
}

}  // namespace
}  // namespace salvage::fs
