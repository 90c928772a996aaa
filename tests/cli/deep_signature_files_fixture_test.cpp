// Deep Search that also carves what no folder claims (card_lostdir from
// make_camera_cards.sh): 101CANON was deleted and a new file took its
// directory cluster before the card was quick-formatted. Its photos come
// back byte for byte under "Files found by their signatures", each once and
// intact; the photos 100CANON still names come back under their names and
// nowhere else; and without --carve-unclaimed the folder is not made.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace salvage {
namespace {

using nlohmann::json;
using test::runCommand;
using test::shellQuote;

// sha256 -> paths below `folder`.
std::multimap<std::string, std::string> savedByHash(const std::string& folder) {
    std::multimap<std::string, std::string> out;
    const auto listed = runCommand("cd " + shellQuote(folder) + " && find . -type f -exec sha256sum {} +");
    std::istringstream lines(listed.out);
    std::string line;
    while (std::getline(lines, line))
        if (line.size() > 67) out.emplace(line.substr(0, 64), line.substr(67));  // "<hash>  ./path": "/path"
    return out;
}

std::string deepCommand(const std::string& command, const std::string& tail) {
    return shellQuote(test::binPath("salvage-cli")) + " --quiet " + command + " " +
           shellQuote(test::fixturePath("card_lostdir.img")) + " -p 1 --fs FAT32 " + tail;
}

constexpr const char* kFolder = "Files found by their signatures";

TEST(DeepSignatureFiles, LostFolderPhotosComeBackOnceAndNamedOnesOnlyByName) {
    std::ifstream in(std::string(SALVAGE_SOURCE_DIR) + "/tests/fixtures/card_lostdir.manifest.json");
    const json entries = json::parse(in)["volumes"][0]["oldEntries"];

    test::TempDir dir;
    const auto run = runCommand(deepCommand("save", "--deep --carve-unclaimed --dest " + shellQuote(dir.file("out"))));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto saved = savedByHash(dir.file("out"));

    std::size_t lost = 0, named = 0;
    for (const auto& e : entries) {
        if (e["type"] != "file" || e["path"] == "/NOTES.TXT") continue;
        const std::string path = e["path"];
        const auto [first, last] = saved.equal_range(e["sha256"].get<std::string>());
        ASSERT_EQ(std::distance(first, last), 1) << path << " should come back exactly once";
        const std::string& where = first->second;
        if (path.rfind("/DCIM/101CANON/", 0) == 0) {
            ++lost;
            EXPECT_EQ(where.rfind(std::string("/") + kFolder + "/JPG/", 0), 0u) << path << " saved as " << where;
        } else {
            ++named;
            EXPECT_EQ(where.substr(where.rfind('/')), path.substr(path.rfind('/'))) << path << " saved as " << where;
        }
    }
    EXPECT_EQ(lost, 5u);
    EXPECT_EQ(named, 4u);
    // Nothing else was carved: no file a named one covers, no piece of one.
    EXPECT_EQ(saved.size(), lost + named);
}

TEST(DeepSignatureFiles, FoundFilesAreListedCheckedAndTheFolderNeedsTheOption) {
    const auto listed = runCommand(
        deepCommand("ls", "--deep --carve-unclaimed " + shellQuote(std::string("Root/") + kFolder + "/JPG") + " --json"));
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const json rows = json::parse(listed.out)["rows"];
    ASSERT_EQ(rows.size(), 5u);
    for (const auto& row : rows) {
        EXPECT_EQ(row["check"], "intact") << row.dump();
        EXPECT_EQ(row["Name"].get<std::string>().substr(0, 3), "JPG");
    }

    const auto plain = runCommand(deepCommand("deep", "--json"));
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out.find(kFolder), std::string::npos);
    const auto carved = runCommand(deepCommand("deep", "--carve-unclaimed --json"));
    ASSERT_EQ(carved.exitCode, 0) << carved.err;
    EXPECT_NE(carved.out.find(kFolder), std::string::npos);
}

}  // namespace
}  // namespace salvage
