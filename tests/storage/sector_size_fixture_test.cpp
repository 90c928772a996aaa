// Disks of 4096-byte sectors in image files: the sector size is worked out
// from the image, or given with --sector-size, and every partition of such a
// disk is listed at its place and recovered byte for byte.

#include <gtest/gtest.h>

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
        {"mbr_4k", 4096},    // MBR entries in 4096-byte sectors
        {"gpt_4k", 4096},    // GPT header at byte 4096
        {"fat32_4k", 4096},  // a boot sector at byte 0 that says 4096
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
    const auto manifest = test::loadManifest("mbr_4k");
    const auto disk = drivesOf("mbr_4k");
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

TEST(SectorSizeCli, BasicAndDeepSearchRecoverEveryFileOfA4KnMbrDisk) {
    const auto manifest = test::loadManifest("mbr_4k");
    const struct {
        std::size_t volume;
        std::string options;
    } cases[] = {
        {0, "-p 1"},
        {1, "-p 2"},
        {0, "-p 1 --sector-size 4096"},
        {1, "-p 2 --deep --fs exFAT"},
        {2, "-p 3"},  // NTFS of 4096-byte records
        {2, "-p 3 --sector-size 4096"},
        {2, "-p 3 --deep --fs NTFS"},  // the sweep takes records of 4096 bytes
        {0, "-p 1 --deep --fs FAT16"},  // one folder: the geometry comes from the boot sector
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        test::TempDir dir;
        const std::string dest = dir.file("out");
        const auto r = runCommand(cli() + " save " + image("mbr_4k") + " " + c.options + " --dest " + shellQuote(dest));
        // 3: the random bytes of the .JPG files do not pass as JPEGs.
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.err;
        EXPECT_NE(r.out.find("Errors: 0"), std::string::npos) << r.out;
        expectEveryFileSaved(manifest.volumes.at(c.volume), dest);
    }
}

TEST(SectorSizeCli, TheScanningLogKeepsTheSectorSize) {
    const struct {
        std::string source;
        int bytes;
    } cases[] = {
        {image("mbr_4k") + " -p 2", 4096},
        {image("fat16"), 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        test::TempDir dir;
        const std::string log = dir.file("scan.kvl");
        const auto scan = runCommand(cli() + " basic " + c.source + " --log " + shellQuote(log));
        ASSERT_EQ(scan.exitCode, 0) << scan.err;
        const auto info = runCommand(cli() + " log info " + shellQuote(log) + " --json");
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_EQ(nlohmann::json::parse(info.out).at("sectorSize"), c.bytes);
    }
}

}  // namespace
}  // namespace salvage
