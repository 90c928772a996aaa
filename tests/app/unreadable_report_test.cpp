#include <gtest/gtest.h>

#include "app/unreadable_report.h"

namespace salvage::app {
namespace {

TEST(UnreadableReport, SaysNothingWhenEveryReadSucceeded) {
    storage::UnreadableRanges none;
    EXPECT_EQ(unreadableText(none), "");
}

TEST(UnreadableReport, CountsSectorsAndNamesTheFirstRanges) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> failed;  // first, count
        std::size_t limit;
        const char* start;  // the line up to "; what they hold"
    };
    const Case cases[] = {
        {"one sector", {{2048, 1}}, 16, "Unreadable: 1 sectors in 1 places could not be read (sectors 2048)"},
        {"touching failures join", {{100, 8}, {108, 8}}, 16,
         "Unreadable: 16 sectors in 1 places could not be read (sectors 100-115)"},
        {"more ranges than named", {{10, 1}, {20, 2}, {30, 1}, {40, 1}}, 16,
         "Unreadable: 5 sectors in 4 places could not be read (sectors 10, 20-21, 30, ...)"},
        {"ranges past the list's limit are counted, not listed", {{10, 1}, {20, 1}, {30, 1}}, 2,
         "Unreadable: at least 2 sectors in 3 places could not be read (sectors 10, 20, ...)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        storage::UnreadableRanges ranges(c.limit);
        for (const auto& [first, count] : c.failed) ranges.add(first, count);
        const std::string text = unreadableText(ranges);
        EXPECT_EQ(text.substr(0, std::string(c.start).size()), c.start) << text;
        EXPECT_NE(text.find("missing from these results"), std::string::npos);
        EXPECT_EQ(text.find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace salvage::app
