// The spools a carve keeps its per-file output in: text comes back as
// appended, and sorted records come back in key order, equal keys in the
// order added, whether they stayed in one run in memory or were merged from
// many runs on disk.

#include "search/signature/carve_spool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace salvage::search::signature {
namespace {

TEST(CarveSpool, TextAndRecordsComeBackAsAppended) {
    CarveSpool spool;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        const std::string line = "row " + std::to_string(i) + "\n";
        spool.append(line);
        expected += line;
    }
    std::string got;
    spool.replay([&](std::string_view part) { got.append(part); });
    EXPECT_EQ(got, expected);
    // Replayed again after more was appended.
    spool.append("last\n");
    got.clear();
    spool.replay([&](std::string_view part) { got.append(part); });
    EXPECT_EQ(got, expected + "last\n");

    CarveSpool records;
    records.appendRecord("");
    records.appendRecord(std::string("a\0b\nc", 5));
    records.rewind();
    std::string r;
    ASSERT_TRUE(records.nextRecord(r));
    EXPECT_EQ(r, "");
    ASSERT_TRUE(records.nextRecord(r));
    EXPECT_EQ(r, std::string("a\0b\nc", 5));
    EXPECT_FALSE(records.nextRecord(r));
}

TEST(SortedSpool, KeyOrderAndEqualKeysInTheOrderAdded) {
    // One run in memory; runs merged at the end; a run per record, merged
    // into one whenever too many are kept.
    for (const std::size_t runBytes : {std::size_t{8} << 20, std::size_t{2000}, std::size_t{1}}) {
        SortedSpool spool(runBytes);
        std::vector<std::pair<std::string, std::string>> added;
        std::mt19937 random(7);
        for (int i = 0; i < 3000; ++i) {
            std::string key = "k" + std::to_string(random() % 50);
            std::string record = "record " + std::to_string(i);
            added.emplace_back(key, record);
            spool.add(key, record);
        }
        std::stable_sort(added.begin(), added.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> got;
        spool.forEach([&](const std::string& record) { got.push_back(record); });
        ASSERT_EQ(got.size(), added.size()) << runBytes;
        for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], added[i].second) << runBytes << " at " << i;
        EXPECT_EQ(spool.count(), 3000u);
    }
}

}  // namespace
}  // namespace salvage::search::signature
