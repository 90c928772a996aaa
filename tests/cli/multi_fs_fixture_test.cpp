// A disk of three partitions, none at its start (multi_fs.img: FAT32 at
// 2048, NTFS at 71680, exFAT at 104448, the exFAT one last), searched as a
// whole: as made, without its MBR, and with boot sectors of a volume gone
// too. A search of the whole disk for one file system saves that volume's
// files byte for byte, as a search of its partition does, and nothing of the
// other volumes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/whole_save.h"

namespace salvage {
namespace {

using nlohmann::json;
using test::runCommand;
using test::shellQuote;

constexpr std::size_t kSector = 512;

std::string cli() { return shellQuote(test::binPath("salvage-cli")); }

const json& manifest() {
    static const json m = [] {
        std::ifstream in(std::string(SALVAGE_SOURCE_DIR) + "/tests/fixtures/multi_fs.manifest.json");
        return json::parse(in);
    }();
    return m;
}

using test::hashesBelow;

// What was saved for the manifest file `e`: at its path, or, deleted, at its
// path with another first letter of its name (a deleted 8.3 entry lost it).
std::string savedHash(const std::map<std::string, std::string>& saved, const json& e) {
    const std::string path = e["path"];
    if (const auto it = saved.find(path); it != saved.end()) return it->second;
    if (!e["deleted"].get<bool>()) return "";
    const std::size_t first = path.rfind('/') + 1;
    for (const auto& [p, hash] : saved)
        if (p.size() == path.size() && p.compare(0, first, path, 0, first) == 0 &&
            p.compare(first + 1, std::string::npos, path, first + 1, std::string::npos) == 0)
            return hash;
    return "";
}

// Every file of volume `index` that is still on the disk is saved with its
// contents, and no file of another volume is saved.
void expectVolumeSaved(const std::map<std::string, std::string>& saved, std::size_t index) {
    const json& volumes = manifest()["volumes"];
    std::size_t checked = 0;
    for (const auto& e : volumes[index]["entries"]) {
        if (e["type"] != "file" || e.value("overwritten", false)) continue;
        ++checked;
        EXPECT_EQ(savedHash(saved, e), e["sha256"].get<std::string>()) << e["path"];
    }
    EXPECT_GE(checked, 5u);
    for (std::size_t other = 0; other < volumes.size(); ++other) {
        if (other == index) continue;
        for (const auto& e : volumes[other]["entries"])
            for (const auto& [path, hash] : saved)
                EXPECT_TRUE(e["type"] != "file" || hash != e["sha256"])
                    << path << " is " << volumes[other]["fileSystem"] << " " << e["path"];
    }
}

// A copy of the disk with the given sectors zeroed.
std::string copyWithout(const test::TempDir& dir, const std::string& name, const std::vector<std::uint64_t>& sectors) {
    auto bytes = test::readFile(test::fixturePath("multi_fs.img"));
    for (const std::uint64_t s : sectors)
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(s * kSector), kSector, 0);
    const std::string path = dir.file(name + ".img");
    test::writeFile(path, bytes);
    return path;
}

std::map<std::string, std::string> save(const test::TempDir& dir, const std::string& image, const std::string& args,
                                        const std::string& dest) {
    const auto r =
        runCommand(cli() + " --quiet save " + shellQuote(image) + " " + args + " --dest " + shellQuote(dir.file(dest)));
    EXPECT_TRUE(test::wroteEveryFileWhole(r)) << args << ": " << r.err;
    return hashesBelow(dir.file(dest));
}

// Deep Search of the whole disk for one file system. The volume lies where
// its boot sector says, or the copy of it at the volume's end (NTFS) or 12
// sectors in (exFAT), or, with neither, where the copies of the $MFT record
// place it. The reference is a Deep Search of its partition on a disk with
// the same damage to the volume but its MBR.
struct DeepCase {
    const char* name;
    const char* fileSystem;
    std::size_t volume;  // index in the manifest; its partition is number volume + 1
    bool zeroMbr;
    bool zeroBootSector;
    bool zeroBackupBootSector;
};
void PrintTo(const DeepCase& c, std::ostream* os) { *os << c.name; }

class WholeDiskDeep : public ::testing::TestWithParam<DeepCase> {};

TEST_P(WholeDiskDeep, SavesTheVolumeAsItsPartitionDoes) {
    const DeepCase c = GetParam();
    const json& v = manifest()["volumes"][c.volume];
    std::vector<std::uint64_t> volumeDamage;
    if (c.zeroBootSector) volumeDamage.push_back(v["startSector"]);
    if (c.zeroBackupBootSector) volumeDamage.push_back(v["backupBootSector"]);
    std::vector<std::uint64_t> diskDamage = volumeDamage;
    if (c.zeroMbr) diskDamage.push_back(0);

    test::TempDir dir;
    const std::string deep = std::string("--deep --fs ") + c.fileSystem;
    const auto whole = save(dir, copyWithout(dir, "disk", diskDamage), deep, "whole");
    expectVolumeSaved(whole, c.volume);
    const auto partition = save(dir, copyWithout(dir, "partitioned", volumeDamage),
                                "-p " + std::to_string(c.volume + 1) + " " + deep, "partition");
    EXPECT_EQ(whole, partition);
}

INSTANTIATE_TEST_SUITE_P(Volumes, WholeDiskDeep,
                         ::testing::Values(DeepCase{"NtfsAsMade", "NTFS", 1, false, false, false},
                                           DeepCase{"NtfsWithoutMbr", "NTFS", 1, true, false, false},
                                           DeepCase{"NtfsByBackupBootSector", "NTFS", 1, true, true, false},
                                           DeepCase{"NtfsByMftRecords", "NTFS", 1, true, true, true},
                                           DeepCase{"ExfatAsMade", "exFAT", 2, false, false, false},
                                           DeepCase{"ExfatWithoutMbr", "exFAT", 2, true, false, false},
                                           DeepCase{"ExfatByBackupBootSector", "exFAT", 2, true, true, false},
                                           DeepCase{"Fat32AsMade", "FAT32", 0, false, false, false},
                                           DeepCase{"Fat32WithoutMbr", "FAT32", 0, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Basic Search of the whole disk without its MBR, with the partition search
// first: the NTFS partition it finds is scanned, not the exFAT one found
// after it, and saves what a Basic Search of the NTFS partition saves.
TEST(WholeDiskBasic, ThePartitionSearchTakesTheFileSystemAskedFor) {
    test::TempDir dir;
    const auto whole = save(dir, copyWithout(dir, "disk", {0}), "--search-partitions standard --fs NTFS", "whole");
    expectVolumeSaved(whole, 1);
    EXPECT_EQ(whole, save(dir, test::fixturePath("multi_fs.img"), "-p 2 --fs NTFS", "partition"));
}

// Basic Search of the whole disk, table kept or zeroed, saves what a scan of
// the volume's partition saves. exFAT: the scan meets the volume's boot
// sector before its root and reads the volume with its geometry. FAT32: the
// geometry worked out from the directories puts the FATs at the two copies
// before the data area, not where a volume starting at sector 0 keeps them
// (the fragmented file follows its chain).
struct WholeDiskBasicCase {
    const char* fileSystem;
    std::size_t volume;  // index in the manifest; its partition is number volume + 1
};

class WholeDiskBasicScan : public ::testing::TestWithParam<WholeDiskBasicCase> {};

TEST_P(WholeDiskBasicScan, SavesWhatItsPartitionSaves) {
    const WholeDiskBasicCase c = GetParam();
    const std::string fs = std::string("--fs ") + c.fileSystem;
    test::TempDir dir;
    const auto partition =
        save(dir, test::fixturePath("multi_fs.img"), "-p " + std::to_string(c.volume + 1) + " " + fs, "partition");
    expectVolumeSaved(partition, c.volume);
    for (const bool zeroMbr : {false, true}) {
        SCOPED_TRACE(zeroMbr ? "MBR zeroed" : "MBR kept");
        const std::string dest = zeroMbr ? "without-mbr" : "with-mbr";
        const std::string image = zeroMbr ? copyWithout(dir, "disk", {0}) : test::fixturePath("multi_fs.img");
        EXPECT_EQ(save(dir, image, fs, dest), partition);
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, WholeDiskBasicScan,
                         ::testing::Values(WholeDiskBasicCase{"exFAT", 2}, WholeDiskBasicCase{"FAT32", 0}),
                         [](const auto& info) { return std::string(info.param.fileSystem); });

}  // namespace
}  // namespace salvage
