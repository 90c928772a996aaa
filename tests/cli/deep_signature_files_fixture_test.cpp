// Deep Search that also carves what no folder claims, on a FAT32, an exFAT
// and an NTFS card (make_camera_cards.sh, make_lost_photo_cards.sh) whose
// second photo folder no directory names any more after a quick format. Its
// photos come back byte for byte under "Files found by their signatures",
// each once and intact; the photos the first folder still names come back
// under their names and nowhere else; and without --carve-unclaimed the
// folder is not made.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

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

// One card: its image and selection, and the photos of its manifest with
// whether only carving can find them (no folder names them any more).
struct Card {
    const char* image;
    const char* selection;
    const char* manifest;
    std::size_t lost, named;
};

struct Photo {
    std::string path, sha256;
    bool lost = false;
};

std::vector<Photo> photosOf(const Card& card) {
    std::ifstream in(std::string(SALVAGE_SOURCE_DIR) + "/tests/fixtures/" + card.manifest);
    const json volume = json::parse(in)["volumes"][0];
    // card_lostdir lists what was on the card before its last format.
    const bool before = volume.contains("oldEntries");
    std::vector<Photo> out;
    for (const auto& e : before ? volume["oldEntries"] : volume["entries"]) {
        if (e["type"] != "file" || e["path"] == "/NOTES.TXT") continue;
        const std::string path = e["path"];
        out.push_back({path, e["sha256"], before ? path.rfind("/DCIM/101CANON/", 0) == 0 : e["lost"].get<bool>()});
    }
    return out;
}

const Card kCards[] = {
    // 101CANON was deleted and a new file took its directory cluster before
    // the card was quick-formatted.
    {"card_lostdir.img", "-p 1 --fs FAT32", "card_lostdir.manifest.json", 5, 4},
    // 101MEDIA's directory cluster was wiped, then mkfs.exfat ran over it.
    {"exfat_lostphotos.img", "--fs exFAT", "exfat_lostphotos.manifest.json", 5, 4},
    // 101MEDIA's and its photos' MFT records and its index block were
    // wiped, then mkntfs -Q ran over it.
    {"ntfs_lostphotos.img", "--fs NTFS", "ntfs_lostphotos.manifest.json", 5, 4},
};

std::string deepCommand(const Card& card, const std::string& command, const std::string& tail) {
    return shellQuote(test::binPath("salvage-cli")) + " --quiet " + command + " " +
           shellQuote(test::fixturePath(card.image)) + " " + card.selection + " " + tail;
}

constexpr const char* kFolder = "Files found by their signatures";

class DeepSignatureFiles : public testing::TestWithParam<Card> {};

TEST_P(DeepSignatureFiles, LostPhotosComeBackOnceAndNamedOnesOnlyByName) {
    const Card& card = GetParam();
    test::TempDir dir;
    const auto run =
        runCommand(deepCommand(card, "save", "--deep --carve-unclaimed --dest " + shellQuote(dir.file("out"))));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto saved = savedByHash(dir.file("out"));

    std::size_t lost = 0, named = 0;
    for (const Photo& photo : photosOf(card)) {
        const auto [first, last] = saved.equal_range(photo.sha256);
        ASSERT_EQ(std::distance(first, last), 1) << photo.path << " should come back exactly once";
        const std::string& where = first->second;
        if (photo.lost) {
            ++lost;
            EXPECT_EQ(where.rfind(std::string("/") + kFolder + "/JPG/", 0), 0u) << photo.path << " saved as " << where;
        } else {
            ++named;
            EXPECT_EQ(where.substr(where.rfind('/')), photo.path.substr(photo.path.rfind('/')))
                << photo.path << " saved as " << where;
        }
    }
    EXPECT_EQ(lost, card.lost);
    EXPECT_EQ(named, card.named);
    // Nothing else was carved: no file a named one covers, no piece of one.
    std::size_t carved = 0;
    for (const auto& [hash, where] : saved) carved += where.rfind(std::string("/") + kFolder + "/", 0) == 0;
    EXPECT_EQ(carved, card.lost);
}

TEST_P(DeepSignatureFiles, FoundFilesAreListedCheckedAndTheFolderNeedsTheOption) {
    const Card& card = GetParam();
    const auto listed = runCommand(deepCommand(
        card, "ls", "--deep --carve-unclaimed " + shellQuote(std::string("Root/") + kFolder + "/JPG") + " --json"));
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const json rows = json::parse(listed.out)["rows"];
    ASSERT_EQ(rows.size(), card.lost);
    for (const auto& row : rows) {
        EXPECT_EQ(row["check"], "intact") << row.dump();
        EXPECT_EQ(row["Name"].get<std::string>().substr(0, 3), "JPG");
    }

    const auto plain = runCommand(deepCommand(card, "deep", "--json"));
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out.find(kFolder), std::string::npos);
    const auto carved = runCommand(deepCommand(card, "deep", "--carve-unclaimed --json"));
    ASSERT_EQ(carved.exitCode, 0) << carved.err;
    EXPECT_NE(carved.out.find(kFolder), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cards, DeepSignatureFiles, testing::ValuesIn(kCards),
                         [](const testing::TestParamInfo<Card>& info) {
                             const std::string image = info.param.image;
                             std::string name = image.substr(0, image.find('.'));
                             std::erase(name, '_');
                             return name;
                         });

}  // namespace
}  // namespace salvage
