// Long names of a full folder: with one sector per cluster, hundreds of
// files put long-name runs across every kind of boundary in the directory
// (sector, cluster, and a cluster that is not the next one on the disk,
// since the directory grew after the files' data). Deleted or not, every
// file comes back under its long name, never under its 8.3 alias.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "support/test_support.h"

namespace salvage {
namespace {

using test::runCommand;
using test::shellQuote;

TEST(LongNamesFixture, RunsAcrossSectorAndClusterBoundariesKeepTheirNames) {
    test::TempDir dir;
    const std::string image = dir.file("names.img");
    const std::string files = dir.file("files");
    const std::string mtools = "MTOOLS_SKIP_CHECK=1 ";
    constexpr int kFiles = 300;
    std::string make = "set -e; mkdir " + shellQuote(files) + "; cd " + shellQuote(files) + "; for i in $(seq 1000 " +
                       std::to_string(1000 + kFiles - 1) + "); do echo \"data $i\" > photo_$i.txt; done; " +
                       "truncate -s 64M " + shellQuote(image) + "; mkfs.vfat -F 32 -s 1 --invariant " +
                       shellQuote(image) + " >/dev/null; " + mtools + "mmd -i " + shellQuote(image) + " ::/pics; " +
                       mtools + "mcopy -i " + shellQuote(image) + " photo_*.txt ::/pics/; " + mtools + "mdel -i " +
                       shellQuote(image) + " '::/pics/photo_11*.txt'";
    const auto made = runCommand(make);
    ASSERT_EQ(made.exitCode, 0) << made.err;

    const auto listed =
        runCommand(shellQuote(test::binPath("salvage-cli")) + " --quiet ls " + shellQuote(image) + " Root/pics --json");
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    std::set<std::string> live, deleted;
    const auto json = nlohmann::json::parse(listed.out);
    for (const auto& row : json.at("rows"))
        (row.at("deleted").get<bool>() ? deleted : live).insert(row.at("Name").get<std::string>());

    std::set<std::string> expectLive, expectDeleted;
    for (int i = 1000; i < 1000 + kFiles; ++i)
        (i >= 1100 && i < 1200 ? expectDeleted : expectLive).insert("photo_" + std::to_string(i) + ".txt");
    EXPECT_EQ(live, expectLive);
    EXPECT_EQ(deleted, expectDeleted);
}

}  // namespace
}  // namespace salvage
