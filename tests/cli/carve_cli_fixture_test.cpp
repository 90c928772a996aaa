// The carve command on a raw image holding the sample files the real tools
// made (photos, videos, music, documents, archives), each at a sector of
// its own between runs of junk: every file whose format states its end
// comes back byte for byte and nothing else does; without trimming the
// files run to the next header; --types keeps to the types asked for.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "formats/file_check.h"
#include "support/carve_sample_image.h"
#include "support/test_support.h"

namespace salvage {
namespace {

using nlohmann::json;
using test::runCommand;
using test::shellQuote;

namespace fsys = std::filesystem;

const fsys::path kSamples = test::carveSamplesFolder();

// Samples whose headers only the thorough definitions know (an MP3 without
// a tag starts with a frame, transport streams with a sync byte) and the
// FLAC whose frames are not walked: these are left out of the exact checks.
const std::set<std::string> kNotExactInTheGeneralPass = {"id3v1.mp3", "sample.m2ts", "sample.ts", "sample.flac"};

const std::string kTruncated = test::kTruncatedSample;

using Layout = test::CarveSampleLayout;

Layout makeImage(const test::TempDir& dir) { return test::makeCarveSampleImage(dir); }

json carve(const Layout& layout, const std::string& dest, const std::string& options) {
    const auto r = runCommand(shellQuote(test::binPath("salvage-cli")) + " --quiet carve " + shellQuote(layout.image) +
                              " --dest " + shellQuote(dest) + " --json " + options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.exitCode == 0 ? json::parse(r.out) : json::object();
}

TEST(CarveCommand, EveryFileWhoseFormatEndsItComesBackWholeAndNothingElse) {
    test::TempDir dir;
    const Layout layout = makeImage(dir);
    const json result = carve(layout, dir.file("out"), "--mode signature");
    ASSERT_TRUE(result.contains("files"));
    std::set<std::string> found;
    for (const json& f : result["files"]) {
        const std::uint64_t sector = f["startSector"];
        const auto at = layout.sampleAt.find(sector);
        ASSERT_NE(at, layout.sampleAt.end()) << "a file from junk at sector " << sector;
        const std::string& name = at->second;
        found.insert(name);
        if (name == kTruncated) {
            // Cut where the whole JPEG after it starts.
            EXPECT_NE(f["end"], "format");
            EXPECT_TRUE(layout.sampleAt.contains(sector + f["size"].get<std::uint64_t>() / 512));
            EXPECT_EQ(f["size"].get<std::uint64_t>() % 512, 0u);
            // The half JPEG, and the junk after it: its markers break.
            EXPECT_EQ(f["check"], "damaged");
            continue;
        }
        if (kNotExactInTheGeneralPass.contains(name)) continue;
        EXPECT_EQ(f["end"], "format") << name;
        EXPECT_EQ(test::readFile(f["path"]), test::readFile((kSamples / name).string())) << name;
        // Ended by its format: intact where its type (as carved: a TIFF with
        // a Nikon make is a NEF, whose raws are not checked) is checked.
        const std::string carvedName = f["path"];
        EXPECT_EQ(f["check"], formats::checksFileName(carvedName) ? "intact" : "unchecked") << name;
    }
    for (const auto& [sector, name] : layout.sampleAt)
        if (!kNotExactInTheGeneralPass.contains(name) && name != kTruncated) {
            EXPECT_TRUE(found.contains(name)) << name << " at sector " << sector;
        }
    EXPECT_EQ(result["general"], result["files"].size());
    EXPECT_EQ(result["thorough"], 0);
}

TEST(CarveCommand, WithoutTrimmingFilesRunToTheNextHeader) {
    test::TempDir dir;
    const Layout layout = makeImage(dir);
    const json result = carve(layout, dir.file("out"), "--mode photo --no-trim");
    ASSERT_TRUE(result.contains("files"));
    ASSERT_FALSE(result["files"].empty());
    for (const json& f : result["files"]) {
        const std::uint64_t sector = f["startSector"];
        ASSERT_TRUE(layout.sampleAt.contains(sector)) << sector;
        if (layout.sampleAt.at(sector) == kTruncated) {
            EXPECT_EQ(f["check"], "damaged");
            continue;
        }
        const auto sample = test::readFile((kSamples / layout.sampleAt.at(sector)).string());
        const auto carved = test::readFile(f["path"]);
        EXPECT_NE(f["end"], "format");
        // Whole, with what followed it: the check cannot say what that is.
        EXPECT_EQ(f["check"], "unchecked") << layout.sampleAt.at(sector);
        // The sample, then what followed it on the image.
        ASSERT_GE(carved.size(), sample.size()) << layout.sampleAt.at(sector);
        EXPECT_TRUE(std::equal(sample.begin(), sample.end(), carved.begin())) << layout.sampleAt.at(sector);
        EXPECT_EQ(carved.size() % 512, 0u);
    }
}

TEST(CarveCommand, TypesKeepsToThoseAskedForAndTheThoroughPassWritesApart) {
    test::TempDir dir;
    const Layout layout = makeImage(dir);
    const json result = carve(layout, dir.file("out"), "--mode signature --types pdf,GZ --thorough");
    ASSERT_TRUE(result.contains("files"));
    std::multiset<std::string> types;
    std::multiset<std::string> passFolders;
    for (const json& f : result["files"]) {
        types.insert(f["type"]);
        passFolders.insert(fsys::path(f["path"].get<std::string>()).parent_path().parent_path().filename());
    }
    EXPECT_EQ(types, (std::multiset<std::string>{"GZ", "GZ", "GZ", "GZ", "PDF", "PDF"}));
    EXPECT_EQ(passFolders.count("General"), 3u);
    EXPECT_EQ(passFolders.count("Omitted"), 3u);
    EXPECT_EQ(result["general"], 3);
    EXPECT_EQ(result["thorough"], 3);

    const auto unknown =
        runCommand(shellQuote(test::binPath("salvage-cli")) + " --quiet carve " + shellQuote(layout.image) +
                   " --dest " + shellQuote(dir.file("out2")) + " --mode photo --types pdf");
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("no photo definitions for PDF"), std::string::npos) << unknown.err;
}

// A destination that fills up: the search stops with the message and exit
// status 3, and every file reported was written whole.
TEST(CarveCommand, ADestinationThatFillsUpStopsAndReportsOnlyWholeFiles) {
    test::TempDir dir;
    const Layout layout = makeImage(dir);
    // Files may grow to 8 KiB here; a write past that fails as on a full disk.
    const auto r =
        runCommand("trap '' XFSZ; ulimit -f 16; " + shellQuote(test::binPath("salvage-cli")) + " --quiet carve " +
                   shellQuote(layout.image) + " --dest " + shellQuote(dir.file("out")) + " --mode signature --json");
    // The files carved before the one that did not fit are kept: a partial
    // result.
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("Unable to continue saving recovered data"), std::string::npos) << r.err;
    const json result = json::parse(r.out);
    EXPECT_FALSE(result["files"].empty());
    std::set<std::string> reported;
    for (const json& f : result["files"]) {
        const std::string name = layout.sampleAt.at(f["startSector"]);
        if (f["end"] == "format") {
            EXPECT_EQ(test::readFile(f["path"]), test::readFile((kSamples / name).string())) << name;
        }
        reported.insert(f["path"].get<std::string>());
    }
    // Nothing else is left in the destination (but the report, if it
    // found room).
    for (const auto& e : fsys::recursive_directory_iterator(dir.file("out")))
        if (e.is_regular_file() && e.path().filename() != "report.html") {
            EXPECT_TRUE(reported.contains(e.path().string())) << e.path();
        }
    EXPECT_LT(result["files"].size(), layout.sampleAt.size());
}

}  // namespace
}  // namespace salvage
