// Whole-volume recovery from sticks written the way desktop systems write
// them: files with read-only, hidden and system attributes, lower-case 8.3
// names, a live file on the clusters of a deleted one followed by more
// deleted files, deleted fragmented exFAT files whose chain survives, and
// deleted files whose clusters newer files took. Every file that can come
// back comes back byte-identical at its path with its name in its case; the
// overwritten ones are saved but marked and counted apart, and only they.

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

// The name a recovered file is saved under: a deleted FAT entry without long
// name parts has lost its first letter, and '_' stands in its place.
std::string recoveredPath(const test::ManifestEntry& e, bool fat) {
    if (!fat || !e.deleted || e.hasLongName) return e.path;
    const std::size_t slash = e.path.rfind('/');
    std::string path = e.path;
    path[slash + 1] = '_';
    return path;
}

std::string sha256Of(const std::string& path) {
    const auto r = runCommand("sha256sum " + shellQuote(path));
    return r.out.size() >= 64 ? r.out.substr(0, 64) : std::string();
}

struct StickCase {
    std::string image;
    bool fat;
    // Deleted files marked overwritten in the manifest whose clusters no file
    // holds now: what took them was deleted too, and nothing on the volume
    // tells the two apart.
    std::set<std::string> undetectable;
};

class StickRecovery : public ::testing::TestWithParam<StickCase> {};

TEST_P(StickRecovery, EverythingThatCanComeBackComesBackAndOverwrittenFilesAreMarked) {
    const StickCase& c = GetParam();
    const std::string image = shellQuote(test::fixturePath(c.image + ".img"));
    const auto manifest = test::loadManifest(c.image);
    const auto& volume = manifest.volumes.at(0);
    test::TempDir dir;
    const std::string dest = dir.file("out");

    const auto saved = runCommand(cli() + " --quiet save " + image + " --dest " + shellQuote(dest) + " --json");
    ASSERT_TRUE(test::wroteEveryFileWhole(saved)) << saved.err;
    const auto summary = nlohmann::json::parse(saved.out);

    // Deleted 8.3 entries that differ only in their lost first letter share a
    // name; the save keeps both, the later one numbered ("_1 (2).BIN"), so a
    // file is looked for among the names that begin like its own.
    auto savedAs = [&](const std::string& path, const std::string& sha) -> std::string {
        if (sha256Of(dest + path) == sha) return dest + path;
        const std::size_t slash = path.rfind('/');
        const std::string name = path.substr(slash + 1);
        const std::string stem = name.substr(0, name.find('.'));
        const std::filesystem::path folder = dest + path.substr(0, slash);
        if (!std::filesystem::is_directory(folder)) return {};
        for (const auto& f : std::filesystem::directory_iterator(folder)) {
            if (f.path().filename().string().rfind(stem, 0) == 0 && sha256Of(f.path().string()) == sha)
                return f.path().string();
        }
        return {};
    };

    // Per folder, per listed name: the (deleted, overwritten) marks expected.
    std::map<std::string, std::map<std::string, std::multiset<std::pair<bool, bool>>>> expected;
    std::uint64_t overwritten = 0;
    for (const auto& e : volume.entries) {
        if (e.folder) continue;
        const std::string path = recoveredPath(e, c.fat);
        SCOPED_TRACE(e.path + " saved as " + path);
        const bool marked = e.overwritten && !c.undetectable.contains(e.path);
        if (marked) ++overwritten;
        expected[e.parentPath()][path.substr(path.rfind('/') + 1)].insert({e.deleted, marked});
        if (e.overwritten) {
            EXPECT_TRUE(std::filesystem::is_regular_file(dest + path)) << "not saved";
        } else {
            EXPECT_FALSE(savedAs(path, e.sha256).empty()) << "not saved with its own bytes";
        }
    }
    EXPECT_EQ(summary.at("filesOverwritten").get<std::uint64_t>(), overwritten);
    EXPECT_TRUE(summary.at("errors").empty());

    // The list marks exactly the deleted files whose clusters are in use.
    for (const auto& [folder, names] : expected) {
        const std::string treePath = "Root" + folder;
        const auto listed = runCommand(cli() + " --quiet ls " + image + " " + shellQuote(treePath) + " --json");
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        std::map<std::string, std::multiset<std::pair<bool, bool>>> rows;
        const auto doc = nlohmann::json::parse(listed.out);
        for (const auto& row : doc.at("rows"))
            if (row.at("Type").get<std::string>() != "FOLDER")
                rows[row.at("Name").get<std::string>()].insert(
                    {row.at("deleted").get<bool>(), row.at("overwritten").get<bool>()});
        for (const auto& [name, marks] : names) {
            SCOPED_TRACE(treePath + "/" + name);
            ASSERT_TRUE(rows.contains(name)) << "not listed under its name in its case";
            EXPECT_EQ(rows[name], marks);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sticks, StickRecovery,
    ::testing::Values(StickCase{"fat32_stick", true, {}},
                      // frag_b's clusters went to fragmented_deleted.bin, itself deleted.
                      StickCase{"exfat_stick", false, {"/fill/frag_b.bin"}},
                      StickCase{"ntfs_stick", false, {}}),
    [](const ::testing::TestParamInfo<StickCase>& info) { return info.param.image; });

}  // namespace
}  // namespace salvage
