// Volumes that start beyond 2^32 sectors (past 2 TiB): each fixture volume is
// copied into a sparse disk image at such a place and read there. Listing,
// saving and a scanning-log round trip must give exactly what the same volume
// gives where the fixture keeps it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/whole_save.h"

namespace salvage {
namespace {

namespace fsys = std::filesystem;
using test::runCommand;
using test::shellQuote;

std::string cli() { return shellQuote(test::binPath("salvage-cli")); }

struct FarCase {
    std::string image;
    std::uint64_t firstSector = 0;  // of the volume inside the fixture image
    std::uint64_t endSector = 0;    // 0: the image's end
};

const FarCase kFarCases[] = {
    {"fat16", 0, 0},
    {"fat32", 2048, 81920},
    {"exfat", 0, 0},
    {"ntfs", 0, 0},
};

// Not a multiple of any cluster size, so that nothing lines up by chance.
constexpr std::uint64_t kFarStart = (1ull << 32) + 12345;

std::string range(std::uint64_t first, std::uint64_t end) {
    return " --start " + std::to_string(first) + " --end " + std::to_string(end);
}

// Copies sectors [first, end) of `from` to sector kFarStart of a sparse file.
bool copyFar(const std::string& from, std::uint64_t first, std::uint64_t end, const std::string& to) {
    const auto bytes = test::readFile(from);
    if (end == 0) end = bytes.size() / 512;
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const std::size_t length = (end - first) * 512;
    bool ok = ::ftruncate(fd, static_cast<off_t>((kFarStart + (end - first) + 2048) * 512)) == 0;
    ok = ok && ::pwrite(fd, bytes.data() + first * 512, length, static_cast<off_t>(kFarStart * 512)) ==
                   static_cast<ssize_t>(length);
    ::close(fd);
    return ok;
}

std::string hashesBelow(const std::string& folder) {
    return runCommand("cd " + shellQuote(folder) + " && find . -type f -exec sha256sum {} + | sort").out;
}

// The rows of `ls --json` without the column of absolute sectors (exFAT and
// NTFS rows say where a file's data or record lies on the disk), and without
// the time of the folder of lost directories, which is made at scan time.
nlohmann::json withoutSectors(const std::string& lsJson) {
    auto rows = nlohmann::json::parse(lsJson).at("rows");
    for (auto& row : rows) {
        row.erase("Sector-Debug Info 1");
        if (row.at("Name") == "KVR_Miscellaneous") {
            row.erase("Date");
            row.erase("Time");
        }
    }
    return rows;
}

// The tree of `basic --json` without the scan-time stamps of the folder of
// lost directories.
nlohmann::json treeOf(const std::string& basicJson) {
    auto tree = nlohmann::json::parse(basicJson).at("tree");
    std::vector<nlohmann::json*> pending{&tree};
    while (!pending.empty()) {
        nlohmann::json* node = pending.back();
        pending.pop_back();
        if (node->value("text", "") == "KVR_Miscellaneous") {
            node->erase("date");
            node->erase("time");
        }
        if (node->contains("children"))
            for (auto& child : node->at("children")) pending.push_back(&child);
    }
    return tree;
}

class FarVolume : public ::testing::TestWithParam<FarCase> {
protected:
    void SetUp() override {
        const FarCase& c = GetParam();
        const std::string fixture = test::fixturePath(c.image + ".img");
        end = c.endSector != 0 ? c.endSector : fsys::file_size(fixture) / 512;
        near = shellQuote(fixture) + range(c.firstSector, end);
        if (!copyFar(fixture, c.firstSector, c.endSector, farImage))
            GTEST_SKIP() << "this file system cannot hold a sparse file beyond 2 TiB";
        far = shellQuote(farImage) + range(kFarStart, kFarStart + (end - c.firstSector));
    }

    test::TempDir dir;
    std::string farImage = dir.file("far.img");
    std::uint64_t end = 0;
    std::string near, far;
};

TEST_P(FarVolume, ListsAndSavesWhatTheSameVolumeGivesNearTheStart) {
    const auto nearTree = runCommand(cli() + " --quiet basic " + near + " --json");
    const auto farTree = runCommand(cli() + " --quiet basic " + far + " --json");
    ASSERT_EQ(nearTree.exitCode, 0) << nearTree.err;
    ASSERT_EQ(farTree.exitCode, 0) << farTree.err;
    EXPECT_EQ(treeOf(farTree.out), treeOf(nearTree.out));

    const auto nearRows = runCommand(cli() + " --quiet ls " + near + " --json");
    const auto farRows = runCommand(cli() + " --quiet ls " + far + " --json");
    ASSERT_EQ(farRows.exitCode, 0) << farRows.err;
    EXPECT_EQ(withoutSectors(farRows.out), withoutSectors(nearRows.out));

    const std::string nearDest = dir.file("near"), farDest = dir.file("far");
    ASSERT_TRUE(test::wroteEveryFileWhole(runCommand(cli() + " --quiet save " + near + " --dest " + shellQuote(nearDest))));
    const auto saved = runCommand(cli() + " --quiet save " + far + " --dest " + shellQuote(farDest));
    ASSERT_TRUE(test::wroteEveryFileWhole(saved)) << saved.err;
    const std::string expected = hashesBelow(nearDest);
    EXPECT_GT(std::count(expected.begin(), expected.end(), '\n'), 5);
    EXPECT_EQ(hashesBelow(farDest), expected);
}

TEST_P(FarVolume, AScanningLogOfTheFarVolumeSavesTheSameFiles) {
    const std::string log = dir.file("far.kvl");
    const auto scanned = runCommand(cli() + " --quiet basic " + far + " --log " + shellQuote(log));
    ASSERT_EQ(scanned.exitCode, 0) << scanned.err;

    const std::string direct = dir.file("direct"), fromLog = dir.file("from-log");
    ASSERT_TRUE(test::wroteEveryFileWhole(runCommand(cli() + " --quiet save " + far + " --dest " + shellQuote(direct))));
    const auto saved = runCommand(cli() + " --quiet --image " + shellQuote(farImage) + " save --log " +
                                  shellQuote(log) + " --dest " + shellQuote(fromLog));
    ASSERT_TRUE(test::wroteEveryFileWhole(saved)) << saved.err;
    const std::string expected = hashesBelow(direct);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(hashesBelow(fromLog), expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FarVolume, ::testing::ValuesIn(kFarCases),
                         [](const auto& info) { return info.param.image; });

}  // namespace
}  // namespace salvage
