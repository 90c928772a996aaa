// Disks of 4096-byte sectors in image files: the sector size is worked out
// from the image, or given with --sector-size, and every partition of such a
// disk is listed at its place and recovered byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "storage/sector_size_detection.h"
#include "support/manifest.h"
#include "support/test_support.h"

namespace salvage {
namespace {

using test::runCommand;
using test::shellQuote;

std::string cli() { return shellQuote(test::binPath("salvage-cli")) + " --quiet"; }
std::string image(const std::string& name) { return shellQuote(test::fixturePath(name + ".img")); }

std::uint32_t detectedSize(const std::string& name) {
    std::ifstream in(test::fixturePath(name + ".img"), std::ios::binary);
    in.seekg(0, std::ios::end);
    const auto units = static_cast<std::uint64_t>(in.tellg()) / kSectorSize;
    const storage::SectorRead read = [&in](std::uint64_t n, std::span<std::uint8_t, kSectorSize> s) {
        in.clear();
        in.seekg(static_cast<std::streamoff>(n * kSectorSize));
        in.read(reinterpret_cast<char*>(s.data()), static_cast<std::streamsize>(s.size()));
        return in.gcount() == static_cast<std::streamsize>(s.size());
    };
    return storage::detectSectorSize(read, units);
}

TEST(SectorSizeDetection, EachFixtureGivesTheSizeItWasMadeWith) {
    const struct {
        const char* image;
        std::uint32_t bytes;
    } cases[] = {
        {"mbr_4k", 4096},          // MBR entries in 4096-byte sectors
        {"mbr_4k_logical", 4096},  // only logical partitions, the chain in 4096-byte sectors
        {"gpt_4k", 4096},          // GPT header at byte 4096
        {"fat32_4k", 4096},        // a boot sector at byte 0 that says 4096
        {"exfat_4k", 4096},
        {"fat16", 512},
        {"ntfs", 512},
        {"gpt", 512},
        {"mbr_primaries", 512},
        {"mbr_extended", 512},
        {"lost_mbr", 512},
    };
    for (const auto& c : cases) EXPECT_EQ(detectedSize(c.image), c.bytes) << c.image;
}

TEST(SectorSizeDetection, AnUnreadableOrBlankDiskIs512) {
    const storage::SectorRead failing = [](std::uint64_t, std::span<std::uint8_t, kSectorSize>) { return false; };
    EXPECT_EQ(storage::detectSectorSize(failing, 1 << 20), 512u);
    const storage::SectorRead zeros = [](std::uint64_t, std::span<std::uint8_t, kSectorSize> s) {
        std::fill(s.begin(), s.end(), std::uint8_t{0});
        return true;
    };
    EXPECT_EQ(storage::detectSectorSize(zeros, 1 << 20), 512u);
    EXPECT_EQ(storage::detectSectorSize(zeros, 0), 512u);
}

nlohmann::json drivesOf(const std::string& name, const std::string& extra = "") {
    const auto r = runCommand(cli() + " --image " + image(name) + " drives --json" + extra);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto listing = nlohmann::json::parse(r.out);
    for (const auto& disk : listing.at("disks"))
        if (disk.value("backingPath", "").ends_with("/" + name + ".img")) return disk;
    ADD_FAILURE() << name << " not listed:\n" << r.out.substr(0, 400);
    return {};
}

TEST(SectorSizeCli, DrivesListsA4KnImageAtItsOwnSectorSize) {
    for (const std::string name : {"mbr_4k", "mbr_4k_logical"}) {
        SCOPED_TRACE(name);
        const auto manifest = test::loadManifest(name);
        const auto disk = drivesOf(name);
        EXPECT_EQ(disk.at("sectorSize"), 4096);
        ASSERT_EQ(disk.at("partitions").size(), manifest.volumes.size());
        for (std::size_t i = 0; i < manifest.volumes.size(); ++i) {
            const auto& p = disk["partitions"][i];
            const auto& v = manifest.volumes[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(p.at("fileSystem"), v.fileSystem);
            EXPECT_EQ(p.at("startSector"), v.startSector);
            EXPECT_EQ(p.at("endSector"), v.startSector + v.sectorCount);
        }
    }
    // Told 512, the table's numbers are taken as 512-byte sectors.
    const auto told = drivesOf("mbr_4k", " --sector-size 512");
    EXPECT_EQ(told.at("sectorSize"), 512);
    EXPECT_EQ(told.at("partitions").at(0).at("startSector"), 256);
    EXPECT_EQ(drivesOf("fat16").at("sectorSize"), 512);

    const auto bad = runCommand(cli() + " --sector-size 1024 drives");
    EXPECT_EQ(bad.exitCode, 2);
}

// Every file the manifest has whole on the volume is among the saved ones,
// byte for byte (a deleted FAT file's name has lost its first letter, so
// files are matched by content).
void expectEveryFileSaved(const test::ManifestVolume& volume, const std::string& dest) {
    std::multiset<std::string> saved;
    for (const auto& [path, hash] : test::hashesBelow(dest)) saved.insert(hash);
    int checked = 0;
    for (const auto& e : volume.entries) {
        if (e.folder || e.overwritten) continue;
        EXPECT_TRUE(saved.count(e.sha256)) << e.path;
        ++checked;
    }
    EXPECT_GT(checked, 4);
}

// Saves `source` with `options` into a fresh folder and checks that every
// file of the manifest's volume came out byte for byte.
void expectSavedWhole(const std::string& source, const std::string& options, const test::ManifestVolume& volume) {
    SCOPED_TRACE(options);
    test::TempDir dir;
    const std::string dest = dir.file("out");
    const auto r = runCommand(cli() + " save " + source + " " + options + " --dest " + shellQuote(dest));
    // 3: the random bytes of the .JPG files do not pass as JPEGs.
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.err;
    EXPECT_NE(r.out.find("Errors: 0"), std::string::npos) << r.out;
    expectEveryFileSaved(volume, dest);
}

TEST(SectorSizeCli, BasicAndDeepSearchRecoverEveryFileOfA4KnMbrDisk) {
    const struct {
        const char* image;
        std::size_t volume;
        std::string options;
    } cases[] = {
        {"mbr_4k", 0, "-p 1"},
        {"mbr_4k", 1, "-p 2"},
        {"mbr_4k", 0, "-p 1 --sector-size 4096"},
        {"mbr_4k", 1, "-p 2 --deep --fs exFAT"},
        {"mbr_4k", 2, "-p 3"},  // NTFS of 4096-byte records
        {"mbr_4k", 2, "-p 3 --sector-size 4096"},
        {"mbr_4k", 2, "-p 3 --deep --fs NTFS"},   // the sweep takes records of 4096 bytes
        {"mbr_4k", 0, "-p 1 --deep --fs FAT16"},  // one folder: the geometry comes from the boot sector
        {"mbr_4k_logical", 0, "-p 1"},            // logical partitions of 4096-byte sectors
        {"mbr_4k_logical", 1, "-p 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        expectSavedWhole(image(c.image), c.options, test::loadManifest(c.image).volumes.at(c.volume));
    }
}

// A copy of mbr_4k.img with some of its 4096-byte sectors zeroed, given by
// their 512-byte unit.
std::string mbr4kWithout(const test::TempDir& dir, const std::vector<std::uint64_t>& units) {
    auto bytes = test::readFile(test::fixturePath("mbr_4k.img"));
    for (const std::uint64_t unit : units)
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(unit * 512), 4096, 0);
    const std::string path = dir.file("damaged.img");
    test::writeFile(path, bytes);
    return path;
}

nlohmann::json jsonOf(const std::string& command) {
    const auto r = runCommand(cli() + " " + command + " --json");
    EXPECT_EQ(r.exitCode, 0) << command << ": " << r.err;
    return r.exitCode == 0 ? nlohmann::json::parse(r.out) : nlohmann::json{};
}

// The NTFS of 4096-byte sectors without its boot sector: its copy in the
// volume's last 4096-byte sector gives the same parameters, the same tree,
// and every file byte for byte.
TEST(SectorSizeCli, A4KnNtfsWithoutItsBootSectorIsReadFromTheCopyInItsLastSector) {
    const auto manifest = test::loadManifest("mbr_4k");
    const auto& ntfs = manifest.volumes.at(2);
    test::TempDir dir;
    const std::string wiped = shellQuote(mbr4kWithout(dir, {ntfs.startSector}));

    const auto params = jsonOf("params " + wiped + " -p 3");
    const auto intact = jsonOf("params " + image("mbr_4k") + " -p 3");
    EXPECT_EQ(params.at("workingParams"), intact.at("workingParams"));
    EXPECT_EQ(params.at("workingParams").at("mftSize"), 8);

    const auto basic = jsonOf("basic " + wiped + " -p 3");
    EXPECT_EQ(basic.at("tree"), jsonOf("basic " + image("mbr_4k") + " -p 3").at("tree"));
    EXPECT_EQ(basic.at("fileEntryCount"), jsonOf("basic " + image("mbr_4k") + " -p 3").at("fileEntryCount"));
    expectSavedWhole(wiped, "-p 3", ntfs);
}

// Without the partition table and both NTFS boot sectors, the advanced
// search finds the NTFS of 4096-byte records from its MFT's mirror, at its
// first sector, whatever sector size the image is read with.
TEST(SectorSizeCli, TheAdvancedSearchFindsA4KnNtfsFromItsMftMirror) {
    const auto manifest = test::loadManifest("mbr_4k");
    const auto& ntfs = manifest.volumes.at(2);
    test::TempDir dir;
    const std::string wiped =
        shellQuote(mbr4kWithout(dir, {0, ntfs.startSector, ntfs.startSector + ntfs.sectorCount - 8}));
    for (const std::string size : {"", " --sector-size 4096"}) {
        SCOPED_TRACE(size);
        const auto result = jsonOf("partitions " + wiped + " --mode advanced" + size);
        std::vector<std::uint64_t> starts;
        for (const auto& p : result.at("found"))
            if (p.at("fileSystem") == "NTFS") starts.push_back(p.at("startSector"));
        EXPECT_EQ(starts, std::vector<std::uint64_t>{ntfs.startSector}) << result.dump();
    }
}

// Without the partition table, every search mode finds the three volumes
// of the 4Kn disk at their first sectors, the exFAT of one-sector clusters
// included, and nothing else.
TEST(SectorSizeCli, EverySearchModeFindsThe4KnVolumesBehindAWipedTable) {
    const auto manifest = test::loadManifest("mbr_4k");
    test::TempDir dir;
    const std::string wiped = shellQuote(mbr4kWithout(dir, {0}));
    std::vector<std::pair<std::string, std::uint64_t>> expected;
    for (const auto& v : manifest.volumes) expected.emplace_back(v.fileSystem, v.startSector);
    for (const std::string mode : {"standard", "advanced"}) {
        SCOPED_TRACE(mode);
        const auto result = jsonOf("partitions " + wiped + " --mode " + mode);
        std::vector<std::pair<std::string, std::uint64_t>> found;
        for (const auto& p : result.at("found")) found.emplace_back(p.at("fileSystem"), p.at("startSector"));
        EXPECT_EQ(found, expected) << result.dump();
    }
}

}  // namespace
}  // namespace salvage
