// The search for lost partitions through the command line, on disks the
// real tools made and then damaged: an MBR disk without its MBR, a GPT disk
// without either GPT header, a disk whose NTFS and FAT32 boot sectors are
// gone too; and intact disks, on which nothing listed is found again.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <thread>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>
#include <vector>

#include "support/manifest.h"
#include "support/test_support.h"
#include "support/whole_save.h"

extern char** environ;

namespace salvage {
namespace {

using nlohmann::json;
using test::runCommand;
using test::shellQuote;

std::string cli() { return shellQuote(test::binPath("salvage-cli")); }

constexpr auto manifest = &test::manifestJson;

json partitions(const std::string& image, const std::string& mode) {
    const auto r = runCommand(cli() + " --quiet partitions " + shellQuote(test::fixturePath(image + ".img")) +
                              " --mode " + mode + " --json");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.exitCode == 0 ? json::parse(r.out) : json::object();
}

using test::hashesBelow;

// The standard scan finds every partition of a disk whose table is gone,
// starting where it starts and ending where its boot sector says, and each
// one found can be saved from in the same command line, file for file.
class LostTable : public ::testing::TestWithParam<const char*> {};

TEST_P(LostTable, TheStandardScanFindsEveryPartitionAndItsFilesSave) {
    const std::string name = GetParam();
    const json m = manifest(name);
    const json result = partitions(name, "standard");
    ASSERT_TRUE(result.contains("found"));
    EXPECT_TRUE(result["listed"].empty());
    const auto& volumes = m["volumes"];
    ASSERT_EQ(result["found"].size(), volumes.size());
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const json& v = volumes[i];
        const json& f = result["found"][i];
        SCOPED_TRACE(v["fileSystem"].get<std::string>());
        EXPECT_EQ(f["fileSystem"], v["fileSystem"]);
        EXPECT_EQ(f["startSector"], v["startSector"]);
        // One past the last sector; an NTFS volume's last sector, the copy
        // of its boot sector, lies past the count its boot sector gives.
        const std::uint64_t end = v["startSector"].get<std::uint64_t>() + v["totalSectors"].get<std::uint64_t>() +
                                  (v["fileSystem"] == "NTFS" ? 1 : 0);
        EXPECT_EQ(f["endSector"], end);
        EXPECT_EQ(f["lastSector"], end - 1);

        test::TempDir dir;
        const auto saved = runCommand(cli() + " --quiet save " + shellQuote(test::fixturePath(name + ".img")) +
                                      " --search-partitions standard -p " + std::to_string(i + 1) + " --dest " +
                                      shellQuote(dir.file("out")));
        ASSERT_TRUE(test::wroteEveryFileWhole(saved)) << saved.err;
        const auto hashes = hashesBelow(dir.file("out"));
        for (const auto& e : v["entries"]) {
            if (e["type"] != "file") continue;
            const std::string path = e["path"];
            EXPECT_TRUE(hashes.count(path) && hashes.at(path) == e["sha256"]) << path;
        }
    }
}

// Without -p the search serves the scan of the whole disk: a disk without
// partitions whose first sector holds no boot sector is searched, and the
// scan goes on with the partition found. The file system to look for must
// be named; the message says so.
TEST(SearchPartitionsOption, WithoutAPartitionNumberTheWholeDiskScanGoesOnWithThePartitionFound) {
    const std::string image = shellQuote(test::fixturePath("lost_mbr.img"));
    const auto unnamed = runCommand(cli() + " --quiet basic " + image + " --search-partitions standard");
    EXPECT_EQ(unnamed.exitCode, 1);
    EXPECT_NE(unnamed.err.find("--fs NTFS"), std::string::npos) << unnamed.err;

    const auto ranged =
        runCommand(cli() + " --quiet basic " + image + " --fs NTFS --start 0 --end 2048 --search-partitions standard");
    EXPECT_EQ(ranged.exitCode, 1);
    EXPECT_NE(ranged.err.find("leave out --start/--end"), std::string::npos) << ranged.err;

    test::TempDir dir;
    const auto saved = runCommand(cli() + " --quiet save " + image + " --fs NTFS --search-partitions standard --dest " +
                                  shellQuote(dir.file("out")));
    ASSERT_TRUE(test::wroteEveryFileWhole(saved)) << saved.err;
    const auto hashes = hashesBelow(dir.file("out"));
    const json ntfs = manifest("lost_mbr")["volumes"][1];
    ASSERT_EQ(ntfs["fileSystem"], "NTFS");
    for (const auto& e : ntfs["entries"]) {
        if (e["type"] != "file") continue;
        const std::string path = e["path"];
        EXPECT_TRUE(hashes.count(path) && hashes.at(path) == e["sha256"]) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Images, LostTable, ::testing::Values("lost_mbr", "lost_gpt"),
                         [](const auto& info) { return std::string(info.param); });

// Without boot sectors only the thorough scan finds the partitions: NTFS
// from the record of its MFT mirror, FAT32 from its directories and FATs.
TEST(LostBootSectors, OnlyTheAdvancedScanFindsThemFromWhatIsLeft) {
    const json m = manifest("lost_advanced");
    EXPECT_TRUE(partitions("lost_advanced", "standard")["found"].empty());
    EXPECT_TRUE(partitions("lost_advanced", "cylinder")["found"].empty());
    const json result = partitions("lost_advanced", "advanced");
    ASSERT_EQ(result["found"].size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(result["found"][i]["fileSystem"], m["volumes"][i]["fileSystem"]);
        EXPECT_EQ(result["found"][i]["startSector"], m["volumes"][i]["startSector"]);
    }
}

// An NTFS whose partition table, boot sector and MFT mirror are gone: the
// copy of its boot sector in its last sector (on a disk of 4096-byte
// sectors its last 4096 bytes) gives the volume where it starts, spanning
// that copy, and no volume at the copy.
TEST(LostBootSectors, TheCopyOfAnNtfsBootSectorGivesTheVolumeWhereItStarts) {
    const struct {
        const char* image;
        std::size_t volume;
    } cases[] = {{"lost_mbr", 1}, {"mbr_4k", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const json volume = manifest(c.image)["volumes"][c.volume];
        const std::uint64_t start = volume["startSector"], count = volume["sectorCount"];
        auto bytes = test::readFile(test::fixturePath(std::string(c.image) + ".img"));
        const std::uint8_t* boot = bytes.data() + start * 512;
        const std::uint64_t sectorBytes = boot[11] | boot[12] << 8;
        std::uint64_t mirrorCluster = 0;
        for (int i = 7; i >= 0; --i) mirrorCluster = mirrorCluster << 8 | boot[56 + i];
        const std::uint64_t mirror = start * 512 + mirrorCluster * boot[13] * sectorBytes;
        std::memset(bytes.data() + mirror, 0, 4 * 4096);  // the mirror's records, of 1024 or 4096 bytes
        std::memset(bytes.data() + start * 512, 0, sectorBytes);
        std::memset(bytes.data(), 0, 512);
        test::TempDir dir;
        const std::string path = dir.file("copy-only.img");
        test::writeFile(path, bytes);

        const auto r = runCommand(cli() + " --quiet partitions " + shellQuote(path) + " --mode advanced --json");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const json result = json::parse(r.out);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ntfs;
        for (const auto& f : result["found"])
            if (f["fileSystem"] == "NTFS") ntfs.emplace_back(f["startSector"], f["endSector"]);
        EXPECT_EQ(ntfs, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{start, start + count}})) << r.out;
    }
}

// What each scan adds, and that it adds nothing twice: listed partitions'
// boot sectors, their copies (NTFS at the end, FAT32 six sectors in, exFAT
// twelve), MFT mirrors and directories all belong to partitions already
// known. mbr_primaries' NTFS partition lies too near the disk's end for the
// listing, which stops there; the scans that read its start find it.
TEST(PartitionScans, FindWhatIsNotListedAndNothingTwice) {
    struct Case {
        const char* image;
        const char* mode;
        std::vector<std::pair<std::string, std::uint64_t>> found;  // file system, start
    } cases[] = {
        {"gpt", "standard", {}},
        {"gpt", "advanced", {}},
        {"gpt", "cylinder", {}},
        {"mbr_primaries", "standard", {{"NTFS", 88064}}},
        {"mbr_primaries", "advanced", {{"NTFS", 88064}}},
        {"mbr_primaries", "cylinder", {}},
        {"lost_mbr", "advanced", {{"FAT32", 2048}, {"NTFS", 75776}}},
        {"lost_gpt", "advanced", {{"FAT32", 2048}, {"exFAT", 75776}, {"NTFS", 108544}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.image) + " " + c.mode);
        const json result = partitions(c.image, c.mode);
        std::vector<std::pair<std::string, std::uint64_t>> found;
        for (const auto& f : result["found"]) found.emplace_back(f["fileSystem"], f["startSector"]);
        EXPECT_EQ(found, c.found) << result.dump();
        const std::string message = result["message"];
        EXPECT_TRUE(message.starts_with(c.found.empty() ? "No more partitions found in selected Disk ( Disk - "
                                                        : "Found " + std::to_string(c.found.size()) +
                                                              (c.found.size() == 1 ? " more partition" : " more partitions") +
                                                              " in selected Disk ( Disk - "))
            << message;
    }
}

// A small card: FAT16 of 16,384 sectors, whose size only the boot sector's
// 16-bit field gives, behind a wiped MBR. The standard and advanced scans
// find it where it lies, and Basic and Deep Search of the partition found
// give its files byte for byte.
TEST(SmallFat16, BehindAWipedMbrEveryScanFindsItAndItsFilesSave) {
    const json volume = manifest("lost_small_fat16")["volumes"][0];
    const std::string image = shellQuote(test::fixturePath("lost_small_fat16.img"));
    for (const std::string mode : {"standard", "advanced"}) {
        SCOPED_TRACE(mode);
        const json result = partitions("lost_small_fat16", mode);
        EXPECT_TRUE(result["listed"].empty());
        ASSERT_EQ(result["found"].size(), 1u) << result.dump();
        const json& f = result["found"][0];
        EXPECT_EQ(f["fileSystem"], "FAT16");
        EXPECT_EQ(f["startSector"], volume["startSector"]);
        EXPECT_EQ(f["endSector"], volume["startSector"].get<std::uint64_t>() + volume["sectorCount"].get<std::uint64_t>());
        for (const char* search : {"", " --deep --fs FAT16"}) {
            SCOPED_TRACE(search);
            test::TempDir dir;
            const auto saved = runCommand(cli() + " --quiet save " + image + " --search-partitions " + mode + " -p 1" +
                                          search + " --dest " + shellQuote(dir.file("out")));
            ASSERT_TRUE(test::wroteEveryFileWhole(saved)) << saved.err;
            const auto hashes = hashesBelow(dir.file("out"));
            std::size_t files = 0;
            for (const auto& e : volume["entries"]) {
                if (e["type"] != "file") continue;
                ++files;
                const std::string path = e["path"];
                EXPECT_TRUE(hashes.count(path) && hashes.at(path) == e["sha256"]) << path;
            }
            EXPECT_EQ(hashes.size(), files);
        }
    }
}

// A 3 TiB disk, empty but for one NTFS partition past 2 TiB (sector 2^32 +
// 2048, on a 1 MiB boundary) whose table is gone, as a sparse image: both
// scans find it within a minute, and what is found there (a save through
// the search, a Deep Search of the whole disk) is what the same volume gives
// where its fixture keeps it. The image is made here, never kept.
TEST(LargeSparseDisk, APartitionPastTwoTiBIsFoundInSecondsAndReadThere) {
    constexpr std::uint64_t kDiskSectors = 3ull << 31;  // 3 TiB
    constexpr std::uint64_t kStart = (1ull << 32) + 2048;
    test::TempDir dir;
    const std::string image = dir.file("3tib.img");
    const std::string ntfs = test::fixturePath("ntfs.img");
    const auto bytes = test::readFile(ntfs);
    {
        const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const bool made = ::ftruncate(fd, static_cast<off_t>(kDiskSectors * 512)) == 0 &&
                          ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(kStart * 512)) ==
                              static_cast<ssize_t>(bytes.size());
        const off_t data = made ? ::lseek(fd, 0, SEEK_DATA) : -1;
        ::close(fd);
        if (!made) GTEST_SKIP() << "the temporary folder cannot hold a sparse file of 3 TiB";
        if (data != static_cast<off_t>(kStart * 512))
            GTEST_SKIP() << "the temporary folder's file system does not report holes (SEEK_DATA)";
    }
    const std::uint64_t end = kStart + bytes.size() / 512;
    for (const char* mode : {"advanced", "standard"}) {
        SCOPED_TRACE(mode);
        const auto began = std::chrono::steady_clock::now();
        const auto r = runCommand(cli() + " --quiet partitions " + shellQuote(image) + " --mode " + mode + " --json");
        const auto took = std::chrono::steady_clock::now() - began;
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_LT(took, std::chrono::seconds(60));
        const json found = json::parse(r.out)["found"];
        ASSERT_EQ(found.size(), 1u) << r.out;
        EXPECT_EQ(found[0]["fileSystem"], "NTFS");
        EXPECT_EQ(found[0]["startSector"], kStart);
        EXPECT_EQ(found[0]["endSector"], end);
        EXPECT_EQ(found[0]["lastSector"], end - 1);
    }

    const std::string nearDest = dir.file("near"), farDest = dir.file("far");
    runCommand(cli() + " --quiet save " + shellQuote(ntfs) + " --dest " + shellQuote(nearDest));
    const auto saved = runCommand(cli() + " --quiet save " + shellQuote(image) +
                                  " --search-partitions advanced -p 1 --dest " + shellQuote(farDest));
    ASSERT_TRUE(test::wroteEveryFileWhole(saved)) << saved.err;
    const auto nearHashes = hashesBelow(nearDest);
    EXPECT_GT(nearHashes.size(), 5u);
    EXPECT_EQ(hashesBelow(farDest), nearHashes);

    const auto nearDeep = runCommand(cli() + " --quiet deep " + shellQuote(ntfs) + " --fs NTFS --json");
    const auto farDeep = runCommand(cli() + " --quiet deep " + shellQuote(image) + " --fs NTFS --json");
    ASSERT_EQ(farDeep.exitCode, 0) << farDeep.err;
    const json nearJson = json::parse(nearDeep.out), farJson = json::parse(farDeep.out);
    EXPECT_EQ(farJson["target"]["partitionStart"], kStart);
    EXPECT_EQ(farJson["fileEntryCount"], nearJson["fileEntryCount"]);
    EXPECT_EQ(farJson["folderEntryCount"], nearJson["folderEntryCount"]);
}

// Ctrl+C during a search: what was found so far is printed, and the
// command ends as stopped commands do (status 4, one line on stderr). The
// cylinder scan of a 3 TiB disk reads for seconds, long enough to be stopped;
// a FAT16 boot sector after the first track is found at once.
TEST(LargeSparseDisk, CtrlCPrintsThePartitionsFoundSoFar) {
    test::TempDir dir;
    const std::string image = dir.file("3tib.img");
    std::array<std::uint8_t, 512> boot{};
    std::memcpy(boot.data() + 54, "FAT16   ", 8);
    boot[32] = 0x00;
    boot[33] = 0x40;  // 16384 sectors
    boot[510] = 0x55;
    boot[511] = 0xAA;
    {
        const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const bool made = ::ftruncate(fd, static_cast<off_t>(3ull << 40)) == 0 &&
                          ::pwrite(fd, boot.data(), boot.size(), 63 * 512) == 512;
        ::close(fd);
        if (!made) GTEST_SKIP() << "the temporary folder cannot hold a sparse file of 3 TiB";
    }
    const std::string out = dir.file("out.json"), err = dir.file("err.txt");
    std::vector<std::string> args = {"/bin/sh", "-c",
                                     "exec " + cli() + " --quiet partitions " + shellQuote(image) +
                                         " --mode cylinder --json >" + shellQuote(out) + " 2>" + shellQuote(err)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 0) GTEST_SKIP() << "the search ended before it could be stopped";
    EXPECT_EQ(WEXITSTATUS(status), 4);
    const json result = json::parse(test::readFile(out));
    EXPECT_EQ(result["stopped"], true);
    ASSERT_EQ(result["found"].size(), 1u);
    EXPECT_EQ(result["found"][0]["startSector"], 63);
    EXPECT_EQ(result["found"][0]["endSector"], 63 + 16384);
    const auto message = test::readFile(err);
    const std::string text(message.begin(), message.end());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("partition search stopped"), std::string::npos) << text;
}

}  // namespace
}  // namespace salvage
