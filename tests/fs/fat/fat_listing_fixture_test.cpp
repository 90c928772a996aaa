// Lists every folder of the FAT fixture images with `salvage-cli ls` and
// compares with the manifests, which record what mtools wrote before the
// deletions: every file must be listed with its name, size and deleted mark.

#include <algorithm>
#include <fstream>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace salvage::test {
namespace {

using nlohmann::json;

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A file without long-name parts shows its 8.3 name (upper case; '_' in
// front when deleted); files with long names show them exactly.
bool sameName(const std::string& listed, const std::string& real, bool deleted) {
    if (listed == real) return true;
    if (lower(listed) == lower(real)) return true;
    return deleted && !listed.empty() && listed[0] == '_' && lower(listed.substr(1)) == lower(real.substr(1));
}

struct Volume {
    const char* image;
    const char* selection;
    const char* manifest;
};

class FatListingFixture : public ::testing::TestWithParam<Volume> {};

TEST_P(FatListingFixture, ListsEveryFileOfEveryFolder) {
    const Volume v = GetParam();
    std::ifstream in(std::string(SALVAGE_SOURCE_DIR) + "/tests/fixtures/" + v.manifest);
    const json manifest = json::parse(in);
    const json& entries = manifest["volumes"][0]["entries"];

    // Folder path -> first cluster (the root is 0).
    std::map<std::string, std::uint32_t> folders{{"", 0}};
    for (const auto& e : entries)
        if (e["type"] == "folder") folders[e["path"].get<std::string>()] = e["firstCluster"].get<std::uint32_t>();

    for (const auto& [folder, cluster] : folders) {
        const auto result = runCommand(shellQuote(binPath("salvage-cli")) + " ls " + shellQuote(fixturePath(v.image)) +
                                       " " + v.selection + " --cluster " + std::to_string(cluster) + " --json");
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const json rows = json::parse(result.out)["rows"];
        for (const auto& e : entries) {
            if (e["type"] != "file") continue;
            const std::string path = e["path"];
            const auto slash = path.rfind('/');
            if (path.substr(0, slash) != folder) continue;
            const std::string name = path.substr(slash + 1);
            const bool deleted = e["deleted"];
            const auto found = std::find_if(rows.begin(), rows.end(), [&](const json& r) {
                return sameName(r["Name"], name, deleted) && r["deleted"] == deleted;
            });
            ASSERT_NE(found, rows.end()) << v.image << ": " << path << " not listed";
            EXPECT_EQ((*found)["Size"], std::to_string(e["size"].get<std::uint64_t>())) << path;
            EXPECT_EQ((*found)["Date"], "14-NOV-2023") << path;
            if (e["firstCluster"] != 0) {
                EXPECT_EQ((*found)["SelfCluster-Debug Info 1"], std::to_string(e["firstCluster"].get<std::uint32_t>()))
                    << path;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Images, FatListingFixture,
                         ::testing::Values(Volume{"fat32.img", "--start 2048 --end 81920", "fat32.manifest.json"},
                                           Volume{"fat16.img", "", "fat16.manifest.json"}));

TEST(FatListingCli, RefusesClusterOnNonFatVolumes) {
    const auto ntfs = runCommand(shellQuote(binPath("salvage-cli")) + " ls " + shellQuote(fixturePath("ntfs.img")) +
                                 " --cluster 0");
    EXPECT_EQ(ntfs.exitCode, 1);
    EXPECT_NE(ntfs.err.find("--cluster"), std::string::npos);
}

}  // namespace
}  // namespace salvage::test
