// Deep Search of camera cards formatted anew (make_camera_cards.sh): every
// photo and clip whose clusters and directory slot no later write took comes
// back byte for byte, read through the geometry of the volume it was written
// on, and nothing saved passes for one it is not.
//   card_reformat: photos and clips deleted, two new photos in the first
//     holes, a format with the same geometry; 100CANON spans three clusters,
//     two of them without "." and "..".
//   card_remnant: a volume with 1 KiB clusters, then two with 512-byte
//     clusters over it; the second cluster of the first volume's 100CANON
//     has no dot entries and names photos that only its own geometry finds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/manifest.h"
#include "support/test_support.h"

namespace salvage {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;
using test::runCommand;
using test::shellQuote;

constexpr auto manifest = &test::manifestJson;

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

struct SavedFile {
    std::string path;  // below the save folder
    std::string sha256;
    bool allZero = false;
};

// Every saved file by its name in upper case.
std::multimap<std::string, SavedFile> savedFiles(const std::string& folder) {
    std::multimap<std::string, SavedFile> out;
    const auto listed = runCommand("cd " + shellQuote(folder) + " && find . -type f -exec sha256sum {} +");
    std::istringstream lines(listed.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() < 67) continue;
        SavedFile f{line.substr(67), line.substr(0, 64)};  // "<hash>  ./path"
        const auto bytes = test::readFile(folder + "/" + f.path);
        f.allZero = !bytes.empty() && std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
        out.emplace(upper(fsys::path(f.path).filename().string()), f);
    }
    return out;
}

// The files of every volume the card held before its last format: the one
// formatted over ("oldEntries") and those before it ("earlierVolumes").
std::vector<json> formerFiles(const json& volume) {
    std::vector<json> out;
    auto take = [&out](const json& entries) {
        for (const auto& e : entries)
            if (e["type"] == "file") out.push_back(e);
    };
    take(volume["oldEntries"]);
    for (const auto& earlier : volume.value("earlierVolumes", json::array())) take(earlier["entries"]);
    return out;
}

std::string fileName(const json& e) { return upper(fsys::path(e["path"].get<std::string>()).filename().string()); }

class DeepSearchCameraCard : public ::testing::TestWithParam<const char*> {};

TEST_P(DeepSearchCameraCard, SurvivingFilesComeBackAndNoOtherDataPassesForThem) {
    const std::string name = GetParam();
    const auto files = formerFiles(manifest(name)["volumes"][0]);
    // The names a file may be saved under: its own, and for a deleted 8.3
    // entry the one that lost its first letter ("_MG_0001.JPG"). One file
    // to a name on the whole card.
    std::map<std::string, const json*> byName;
    for (const auto& e : files) {
        const std::string own = fileName(e);
        ASSERT_TRUE(byName.emplace(own, &e).second) << own;
        if (e["deleted"].get<bool>()) {
            ASSERT_TRUE(byName.emplace("_" + own.substr(1), &e).second) << own;
        }
    }

    test::TempDir dir;
    const auto run = runCommand(shellQuote(test::binPath("salvage-cli")) + " --quiet save " +
                                shellQuote(test::fixturePath(name + ".img")) + " -p 1 --deep --fs FAT32 --dest " +
                                shellQuote(dir.file("out")));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto saved = savedFiles(dir.file("out"));

    // No saved file is zeros unless its original was; a copy of a file that
    // survives is that file.
    std::set<const json*> cameBack;
    for (const auto& [key, f] : saved) {
        const auto it = byName.find(key);
        const json* e = it == byName.end() ? nullptr : it->second;
        if (f.allZero) {
            EXPECT_TRUE(e && (*e)["sha256"] == f.sha256) << f.path << " is all zeros";
        }
        if (!e) continue;
        if ((*e)["sha256"] == f.sha256) cameBack.insert(e);
        if ((*e)["survives"].get<bool>()) {
            EXPECT_EQ(f.sha256, (*e)["sha256"]) << f.path << " is not " << (*e)["path"];
        }
    }
    std::size_t surviving = 0;
    for (const auto& e : files) {
        if (!e["survives"].get<bool>()) continue;
        ++surviving;
        EXPECT_TRUE(cameBack.count(&e)) << e["path"] << " survives but did not come back";
    }
    EXPECT_GT(surviving, 20u);
    EXPECT_GE(cameBack.size(), surviving)
        << cameBack.size() << " of " << files.size() << " files identical, " << surviving << " surviving";
}

INSTANTIATE_TEST_SUITE_P(Cards, DeepSearchCameraCard, ::testing::Values("card_reformat", "card_remnant"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace salvage
