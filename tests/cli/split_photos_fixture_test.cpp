// Carving photos written in pieces (make_split_photos.sh): on the
// quick-formatted camera card whose photos were written two at a time into
// each other's holes, and on the raw image (a photo split around unrelated
// data, one around another whole photo, one in three pieces), every photo
// comes back byte for byte, marked with the pieces it was put together
// from; the decoy (halves of two photos of the same size) comes back as no
// photo and nothing intact holds it; without reassembly the split photos
// are not whole.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "support/test_support.h"

namespace salvage {
namespace {

using nlohmann::json;
using test::runCommand;
using test::shellQuote;

json photosOf(const std::string& image) {
    std::ifstream in(std::string(SALVAGE_SOURCE_DIR) + "/tests/fixtures/" + image + ".photos.json");
    return json::parse(in);
}

// The carved files by sha256: their JSON rows.
std::map<std::string, json> carve(const std::string& image, const std::string& dest, const std::string& options = {}) {
    const auto r = runCommand(shellQuote(test::binPath("salvage-cli")) + " --quiet carve " +
                              shellQuote(test::fixturePath(image + ".img")) + " --mode photo --dest " +
                              shellQuote(dest) + " --json " + options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, json> bySha;
    if (r.exitCode != 0) return bySha;
    const json doc = json::parse(r.out);
    std::map<std::string, std::string> shaOfPath;
    for (const auto& [path, sha] : test::hashesBelow(dest)) shaOfPath[dest + path] = sha;
    for (const json& f : doc.at("files")) {
        const auto it = shaOfPath.find(f.at("path").get<std::string>());
        EXPECT_NE(it, shaOfPath.end()) << f.at("path");
        if (it != shaOfPath.end()) bySha[it->second] = f;
    }
    return bySha;
}

TEST(SplitPhotos, EveryPhotoComesBackWholeFromItsPieces) {
    for (const std::string image : {"card_split", "raw_split"}) {
        SCOPED_TRACE(image);
        test::TempDir dir;
        const auto carved = carve(image, dir.file("out"));
        const json photos = photosOf(image).at("photos");
        std::size_t reassembled = 0;
        for (const json& photo : photos) {
            const std::string name = photo.at("name");
            const auto it = carved.find(photo.at("sha256").get<std::string>());
            if (photo.value("expect", "") == "decoy") {
                EXPECT_EQ(it, carved.end()) << name << " was put together from another photo's half";
                continue;
            }
            ASSERT_NE(it, carved.end()) << name << " did not come back byte for byte";
            const json& row = it->second;
            EXPECT_EQ(row.at("pieces"), photo.at("sectorRuns").size()) << name;
            EXPECT_EQ(row.at("startSector"), photo.at("sectorRuns")[0][0]) << name;
            EXPECT_EQ(row.at("check"), "intact") << name;
            EXPECT_EQ(row.at("end"), "format") << name;
            if (row.at("pieces").get<int>() > 1) ++reassembled;
        }
        EXPECT_GE(reassembled, image == "card_split" ? 10u : 3u);
        // Nothing else is passed off as a whole photo of several pieces, and
        // nothing intact starts where the decoy does.
        std::set<std::uint64_t> decoyStarts;
        for (const json& photo : photos)
            if (photo.value("expect", "") == "decoy")
                decoyStarts.insert(photo.at("sectorRuns")[0][0].get<std::uint64_t>());
        for (const auto& [sha, row] : carved)
            if (decoyStarts.contains(row.at("startSector").get<std::uint64_t>())) {
                EXPECT_NE(row.at("check"), "intact");
            }
    }
}

TEST(SplitPhotos, WithoutReassemblyTheSplitPhotosAreNotWhole) {
    test::TempDir dir;
    const auto carved = carve("card_split", dir.file("out"), "--no-reassembly");
    const json photos = photosOf("card_split").at("photos");
    for (const json& photo : photos) {
        const bool split = photo.at("sectorRuns").size() > 1;
        EXPECT_EQ(carved.contains(photo.at("sha256").get<std::string>()), !split) << photo.at("name");
    }
    for (const auto& [sha, row] : carved) EXPECT_EQ(row.at("pieces"), 1);
}

}  // namespace
}  // namespace salvage
