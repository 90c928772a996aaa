// Sources cut short, as an imaging run that stopped early leaves them: real
// partitioned images cut at a tenth, half and nine tenths of their sectors,
// and one cut inside its first files.
// A partition that runs past the cut stays listed by `drives` and
// `partitions`, marked cut with the sectors that are missing, and every
// search works on what is left of it; no file comes out wrong.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "support/manifest.h"
#include "support/test_support.h"

namespace salvage {
namespace {

using nlohmann::json;
using test::runCommand;
using test::shellQuote;

std::string cli() { return shellQuote(test::binPath("salvage-cli")); }

constexpr auto manifest = &test::manifestJson;

// A copy of fixture `name` cut to its first `sectors` sectors.
std::string cutCopy(const test::TempDir& dir, const std::string& name, std::uint64_t sectors) {
    const std::string path = dir.file(name + "-cut.img");
    std::filesystem::copy_file(test::fixturePath(name + ".img"), path);
    std::filesystem::resize_file(path, sectors * 512);
    return path;
}

struct Cut {
    const char* image;
    std::uint64_t sectors;  // what the copy keeps
    // The partitions listed: start, and the end the table gives; those that
    // start past the cut are not there to be listed.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> listed;
    bool filesPastTheCut = false;  // some file of the last one lies past the cut
};

// fat32: one FAT32 partition 2048..81920 on 81,920 sectors; multi_fs:
// FAT32 2048..71680, NTFS 71680..104448, exFAT 104448..137216 on 139,264.
const Cut kCuts[] = {
    {"fat32", 3400, {{2048, 81920}}, true},
    {"fat32", 8192, {{2048, 81920}}},
    {"fat32", 40960, {{2048, 81920}}},
    {"fat32", 73728, {{2048, 81920}}},
    {"multi_fs", 13926, {{2048, 71680}}},
    {"multi_fs", 69632, {{2048, 71680}}},
    {"multi_fs", 125338, {{2048, 71680}, {71680, 104448}, {104448, 137216}}},
};

TEST(TruncatedSource, APartitionRunningPastTheCutIsListedCutWithItsMissingSectors) {
    for (const Cut& c : kCuts) {
        SCOPED_TRACE(std::string(c.image) + " cut at " + std::to_string(c.sectors));
        test::TempDir dir;
        const std::string image = shellQuote(cutCopy(dir, c.image, c.sectors));

        const auto drives = runCommand(cli() + " --quiet --image " + image + " drives --json");
        ASSERT_EQ(drives.exitCode, 0) << drives.err;
        const json disks = json::parse(drives.out)["disks"];
        ASSERT_EQ(disks.size(), 1u);
        const json& parts = disks[0]["partitions"];
        ASSERT_EQ(parts.size(), c.listed.size()) << parts.dump();

        const auto searched = runCommand(cli() + " --quiet partitions " + image + " --json");
        ASSERT_EQ(searched.exitCode, 0) << searched.err;
        const json result = json::parse(searched.out);
        ASSERT_EQ(result["listed"].size(), c.listed.size());
        EXPECT_TRUE(result["found"].empty()) << result.dump();

        for (std::size_t i = 0; i < c.listed.size(); ++i) {
            SCOPED_TRACE(i);
            const auto [start, tableEnd] = c.listed[i];
            const bool cut = tableEnd > c.sectors;
            const std::uint64_t end = cut ? c.sectors : tableEnd;
            for (const json& p : {parts[i], result["listed"][i]}) {
                EXPECT_EQ(p["startSector"], start);
                EXPECT_EQ(p["endSector"], end);
                EXPECT_EQ(p.value("cut", false), cut);
                EXPECT_EQ(p.value("missingSectors", std::uint64_t{0}), cut ? tableEnd - c.sectors : 0);
            }
            if (cut) {
                EXPECT_EQ(parts[i]["tableEndSector"], tableEnd);
            }
        }
        const std::string missing = std::to_string(c.listed.back().second - c.sectors) + " sectors missing";
        const auto text = runCommand(cli() + " --quiet partitions " + image);
        EXPECT_NE(text.out.find("(cut: " + missing), std::string::npos) << text.out;
        const auto drivesText = runCommand(cli() + " --quiet --image " + image + " drives");
        EXPECT_NE(drivesText.out.find(missing + ")"), std::string::npos) << drivesText.out;
    }
}

// The last listed partition of each cut, the one cut short: every search
// reads what is there. A file saved from it is whole by its hash or named as
// not whole, never a wrong file counted as saved.
TEST(TruncatedSource, EverySearchWorksOnWhatIsThereOfACutPartition) {
    for (const Cut& c : kCuts) {
        SCOPED_TRACE(std::string(c.image) + " cut at " + std::to_string(c.sectors));
        test::TempDir dir;
        const std::string image = shellQuote(cutCopy(dir, c.image, c.sectors));
        const std::size_t n = c.listed.size();
        const std::string p = " -p " + std::to_string(n);
        const json volume = manifest(c.image)["volumes"][n - 1];
        const std::string fs = volume["fileSystem"];

        const auto params = runCommand(cli() + " --quiet params " + image + p + " --json");
        ASSERT_EQ(params.exitCode, 0) << params.err;
        EXPECT_EQ(json::parse(params.out)["target"]["endSector"], c.sectors);
        for (const std::string command : {"basic", "ls"}) {
            const auto r = runCommand(cli() + " --quiet " + command + " " + image + p + " --json");
            EXPECT_EQ(r.exitCode, 0) << command << ": " << r.err;
        }
        const auto deep = runCommand(cli() + " --quiet deep " + image + p + " --fs " + fs + " --json");
        EXPECT_EQ(deep.exitCode, 0) << deep.err;
        const auto carve = runCommand(cli() + " --quiet carve " + image + p + " --mode photo --dest " +
                                      shellQuote(dir.file("carved")) + " --json");
        EXPECT_EQ(carve.exitCode, 0) << carve.err;

        for (const bool deepSave : {false, true}) {
            SCOPED_TRACE(deepSave ? "deep save" : "save");
            const std::string dest = dir.file(deepSave ? "deep-out" : "out");
            const auto saved = runCommand(cli() + " --quiet save " + image + p + (deepSave ? " --deep --fs " + fs : "") +
                                          " --dest " + shellQuote(dest) + " --json");
            ASSERT_TRUE(saved.exitCode == 0 || saved.exitCode == 3) << saved.exitCode << ": " << saved.err;
            const json summary = json::parse(saved.out);
            if (c.filesPastTheCut) {
                EXPECT_EQ(saved.exitCode, 3);
                EXPECT_GT(summary["outcomes"]["short"].get<int>(), 0) << saved.out;
            }
            std::set<std::string> notWhole;
            for (const json& f : summary.value("notWhole", json::array())) notWhole.insert(f["path"]);
            const auto hashes = test::hashesBelow(dest);
            for (const json& e : volume["entries"]) {
                if (e["type"] != "file" || e.value("deleted", false)) continue;
                const std::string path = e["path"];
                const auto it = hashes.find(path);
                if (it == hashes.end() || it->second == e["sha256"]) continue;
                // Written, not whole: counted so, under a name that says it.
                bool named = false;
                for (const std::string& w : notWhole) named = named || w.ends_with(path.substr(path.rfind('/')));
                EXPECT_TRUE(named) << path << " came out different and is not named: " << saved.out;
            }
        }
    }
}

}  // namespace
}  // namespace salvage
