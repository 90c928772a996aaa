// salvage-cli basic and ls on the fixture images.

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "support/test_support.h"

namespace salvage {
namespace {

using test::runCommand;
using test::shellQuote;

std::string cli() { return shellQuote(test::binPath("salvage-cli")) + " --quiet"; }
std::string fat32() { return shellQuote(test::fixturePath("fat32.img")) + " --start 2048 --end 81920"; }

const nlohmann::json* child(const nlohmann::json& node, const std::string& text) {
    for (const auto& c : node.at("children"))
        if (c.at("text") == text) return &c;
    return nullptr;
}

TEST(CliBasic, JsonTreeHoldsTheFoldersWithTheirNamesAndMarks) {
    auto r = runCommand(cli() + " basic " + fat32() + " --json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j.at("target").at("fileSystem"), "FAT32");
    EXPECT_EQ(j.at("completion"),
              "Recovery is completed in Basic Search Mode, If your data is not recovered, use other search modes to "
              "recover your data.");
    EXPECT_EQ(j.at("folderEntryCount"), 7);
    const auto& root = j.at("tree");
    ASSERT_EQ(root.at("text"), "Root");
    const auto* documents = child(root, "Documents");
    ASSERT_TRUE(documents);
    EXPECT_EQ(documents->at("self"), 126);
    const auto* drafts = child(*documents, "Old Drafts");
    ASSERT_TRUE(drafts);
    EXPECT_EQ(drafts->at("deleted"), true);
    ASSERT_TRUE(child(*drafts, "Archive"));
    ASSERT_TRUE(child(root, "KVR_Miscellaneous"));
    ASSERT_TRUE(child(root, "My Music"));
}

// The same image gives the same tree, in the same order, on every run: the
// folders the sweep finds under the root, then KVR_Miscellaneous (the
// placement while the sweep runs never puts it first).
TEST(CliBasic, ThirtyRunsGiveOneTree) {
    for (const std::string& source : {fat32(), shellQuote(test::fixturePath("card_remnant.img")) + " -p 1"}) {
        SCOPED_TRACE(source);
        std::set<std::string> trees;
        for (int run = 0; run < 30; ++run) {
            const auto r = runCommand(cli() + " basic " + source + " --json");
            ASSERT_EQ(r.exitCode, 0) << r.err;
            // The names and their order (KVR_Miscellaneous carries the time
            // of the scan).
            std::string names;
            std::function<void(const nlohmann::json&, int)> walk = [&](const nlohmann::json& node, int depth) {
                names += std::string(static_cast<std::size_t>(depth), ' ') + node["text"].get<std::string>() + "\n";
                for (const auto& c : node["children"]) walk(c, depth + 1);
            };
            walk(nlohmann::json::parse(r.out)["tree"], 0);
            trees.insert(names);
        }
        EXPECT_EQ(trees.size(), 1u);
        EXPECT_EQ(trees.begin()->rfind("Root\n KVR_Miscellaneous\n", 0), std::string::npos) << *trees.begin();
    }
}

TEST(CliBasic, DepthLimitsTheTextTree) {
    auto r = runCommand(cli() + " basic " + fat32() + " --depth 1");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("  Documents  [self 126]"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Letters"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Recovery is completed in Basic Search Mode"), std::string::npos);
}

TEST(CliLs, ListsAFolderByTreePathWithDeletedFilesMarked) {
    auto r = runCommand(cli() + " ls " + fat32() + " Root/DCIM/100CANON --json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j.at("folder"), "Root/DCIM/100CANON");
    std::map<std::string, bool> deleted;
    for (const auto& row : j.at("rows")) deleted[row.at("Name")] = row.at("deleted");
    EXPECT_EQ(deleted.at("IMG_0001.JPG"), false);
    EXPECT_EQ(deleted.at("_MG_0002.JPG"), true);  // 8.3 name only: the first letter is lost
    EXPECT_EQ(deleted.at("photo.jpeg"), false);
}

TEST(CliLs, UnknownFolderAndUnreadableVolumeExitWithOne) {
    auto missing = runCommand(cli() + " ls " + fat32() + " Root/Nope");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "salvage-cli: no folder Root/Nope in the results (see 'salvage-cli basic')\n");

    test::TempDir dir;
    test::writeFile(dir.file("zeros.img"), std::vector<std::uint8_t>(1 << 20, 0));
    auto zeros = runCommand(cli() + " basic " + shellQuote(dir.file("zeros.img")) + " --fs FAT32");
    EXPECT_EQ(zeros.exitCode, 1);
    EXPECT_NE(zeros.err.find("Unable to calculate partition parameters."), std::string::npos) << zeros.err;
}

}  // namespace
}  // namespace salvage
