// Deleted files that were written around live ones, saved through the
// command line by Basic and Deep Search: a file whose chain is gone is read
// from its first cluster on around the clusters live files own now, and one
// whose exFAT chain is still there and free is read along it, even where a
// deleted file's free clusters lie between its pieces. Every file that can
// come back comes back byte-identical at its path; the list marks a deleted
// file overwritten exactly when a live file holds clusters of it now.
//   fat32_frag, exfat_frag: make_fragmented.sh (pieces around one and two
//     live files; a chain written back)
//   exfat_stick: chains written back (make_sticks.sh), by Deep Search

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "support/manifest.h"
#include "support/test_support.h"
#include "support/whole_save.h"

namespace salvage {
namespace {

using test::runCommand;
using test::shellQuote;

std::string cli() { return shellQuote(test::binPath("salvage-cli")); }

std::string sha256Of(const std::string& path) {
    const auto r = runCommand("sha256sum " + shellQuote(path));
    return r.out.size() >= 64 ? r.out.substr(0, 64) : std::string();
}

struct FragCase {
    std::string image;
    std::string selection;
    std::string fileSystem;
    bool deep;
};

std::string caseName(const ::testing::TestParamInfo<FragCase>& info) {
    return info.param.image + (info.param.deep ? "_deep" : "_basic");
}

std::set<std::uint64_t> clustersOf(const test::ManifestEntry& e) {
    std::set<std::uint64_t> out;
    for (const auto& [first, last] : e.clusterRuns)
        for (std::uint64_t c = first; c <= last; ++c) out.insert(c);
    return out;
}

class FragmentedDeleted : public ::testing::TestWithParam<FragCase> {};

TEST_P(FragmentedDeleted, ComeBackByteIdenticalAndOnlyFilesOnLiveClustersAreMarked) {
    const FragCase& c = GetParam();
    const test::Manifest manifest = test::loadManifest(c.image);
    const auto& volume = manifest.volumes.at(0);
    const std::string source = shellQuote(test::fixturePath(c.image + ".img")) +
                               (c.selection.empty() ? "" : " " + c.selection) +
                               (c.deep ? " --deep --fs " + c.fileSystem : "");
    // Clusters live files and folders hold now; a deleted file is
    // overwritten for the list where its clusters are among them.
    std::set<std::uint64_t> live;
    for (const auto& e : volume.entries)
        if (!e.deleted) live.merge(clustersOf(e));
    auto marked = [&live](const test::ManifestEntry& e) {
        if (!e.deleted || !e.overwritten) return false;
        for (std::uint64_t cluster : clustersOf(e))
            if (live.contains(cluster)) return true;
        return false;
    };

    test::TempDir dir;
    const std::string dest = dir.file("out");
    const auto saved = runCommand(cli() + " --quiet save " + source + " --dest " + shellQuote(dest) + " --json");
    ASSERT_TRUE(test::wroteEveryFileWhole(saved)) << saved.err;
    const auto summary = nlohmann::json::parse(saved.out);
    EXPECT_TRUE(summary.at("errors").empty()) << summary.dump();

    std::uint64_t overwritten = 0;
    std::size_t aroundLive = 0;
    std::map<std::string, std::map<std::string, const test::ManifestEntry*>> byFolder;
    for (const auto& e : volume.entries) {
        if (e.folder) continue;
        if (marked(e)) ++overwritten;
        if (e.deleted && e.clusterRuns.size() > 1) ++aroundLive;
        byFolder[e.parentPath()][e.name()] = &e;
        if (!e.overwritten) {
            EXPECT_EQ(sha256Of(dest + e.path), e.sha256) << e.path << " not saved with its own bytes";
        }
    }
    EXPECT_GE(aroundLive, 2u) << "the fixture holds deleted files in pieces";
    EXPECT_EQ(summary.at("filesOverwritten").get<std::uint64_t>(), overwritten);

    for (const auto& [folder, files] : byFolder) {
        const auto listed = runCommand(cli() + " --quiet ls " + source + " " + shellQuote("Root" + folder) + " --json");
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        std::map<std::string, nlohmann::json> rows;
        const auto doc = nlohmann::json::parse(listed.out);
        for (const auto& row : doc.at("rows")) rows[row.at("Name").get<std::string>()] = row;
        for (const auto& [name, e] : files) {
            SCOPED_TRACE("Root" + e->path);
            // A deleted 8.3 entry without long-name parts has lost its first
            // letter; those that matter here all have long names.
            if (!rows.contains(name)) {
                EXPECT_TRUE(e->overwritten) << "not listed";
                continue;
            }
            EXPECT_EQ(rows[name].at("deleted").get<bool>(), e->deleted);
            EXPECT_EQ(rows[name].at("overwritten").get<bool>(), marked(*e));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Images, FragmentedDeleted,
                         ::testing::Values(FragCase{"fat32_frag", "-p 1", "FAT32", false},
                                           FragCase{"fat32_frag", "-p 1", "FAT32", true},
                                           FragCase{"exfat_frag", "-p 1", "exFAT", false},
                                           FragCase{"exfat_frag", "-p 1", "exFAT", true},
                                           // Basic Search: the stick recovery test.
                                           FragCase{"exfat_stick", "", "exFAT", true}),
                         caseName);

}  // namespace
}  // namespace salvage
