// salvage-cli image on a failing device (the FUSE test device), and the
// searches on an image with its map.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "imaging/mapfile_format.h"
#include "support/failing_mount.h"
#include "support/test_support.h"

extern char** environ;

namespace salvage::test {
namespace {

using imaging::BlockStatus;

const std::string cli() { return binPath("salvage-cli"); }

// 8 MiB of random bytes with an area of zeros (written sparse).
std::vector<std::uint8_t> sourceBytes() {
    std::vector<std::uint8_t> bytes(8 << 20);
    std::mt19937 random(37);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    std::fill(bytes.begin() + (3 << 20), bytes.begin() + (4 << 20), 0);
    return bytes;
}

// Bad at the start, in the middle, an isolated sector, at the end.
const std::vector<FailingRange> kBad = {{0, 8}, {7000, 300}, {12345, 1}, {16384 - 34, 34}};

imaging::RescueMap readMap(const std::string& path) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = imaging::parseMapfile(text);
    EXPECT_TRUE(parsed.map) << path << ": " << parsed.error;
    return parsed.map ? *parsed.map : imaging::RescueMap();
}

void expectImage(const std::vector<std::uint8_t>& source, const std::string& imagePath,
                 const std::vector<FailingRange>& bad) {
    const auto image = readFile(imagePath);
    ASSERT_EQ(image.size(), source.size());
    const imaging::RescueMap map = readMap(imagePath + ".map");
    ASSERT_EQ(map.size(), source.size());
    for (std::uint64_t s = 0; s < source.size() / 512; ++s) {
        bool isBad = false;
        for (const FailingRange& r : bad) isBad = isBad || (s >= r.first && s < r.first + r.count);
        ASSERT_EQ(map.statusAt(s * 512), isBad ? BlockStatus::Bad : BlockStatus::Finished) << "sector " << s;
        for (std::size_t i = 0; i < 512; ++i)
            ASSERT_EQ(image[s * 512 + i], isBad ? 0 : source[s * 512 + i]) << "sector " << s;
    }
}

struct ImageCli : ::testing::Test {
    TempDir dir;
    std::vector<std::uint8_t> source = sourceBytes();
    std::string sourcePath = dir.file("source.img");
    void SetUp() override { writeFile(sourcePath, source); }
};

TEST_F(ImageCli, FailingDeviceImageEqualsSourceOutsideTheBadSectorsAndTheMapListsExactlyThem) {
    FailingMount mount(sourcePath, kBad);
    if (!mount.available()) GTEST_SKIP() << mount.skipReason();
    const std::string out = dir.file("out.img");
    const CommandResult r = runCommand(cli() + " image " + shellQuote(mount.device()) + " --out " + shellQuote(out));
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("bad: 175616 bytes in 4 areas"), std::string::npos) << r.err;
    expectImage(source, out, kBad);
    // Sparse: the MiB of zeros and the bad sectors take no room.
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, source.size() - 900 * 1024);
}

TEST_F(ImageCli, RunInterruptedAtAboutHalfAndResumedGivesTheSameImageAndMap) {
    // Slow reads over the good areas make the copy take a few seconds.
    FailingMount mount(sourcePath, kBad, {{3000, 3900, 20}, {7400, 4600, 20}});
    if (!mount.available()) GTEST_SKIP() << mount.skipReason();
    const std::string out = dir.file("out.img");
    std::vector<std::string> args = {cli(), "--quiet",      "image", mount.device(),   "--out",
                                     out,   "--block-size", "64",    "--map-interval", "100"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    // Interrupted once the saved map says about half was copied.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool half = false;
    while (!half && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!std::filesystem::exists(out + ".map")) continue;
        std::ifstream in(out + ".map");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto parsed = imaging::parseMapfile(text);
        half = parsed.map && parsed.map->bytesWith(BlockStatus::Finished) >= source.size() / 2;
    }
    ASSERT_TRUE(half);
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    const imaging::RescueMap stopped = readMap(out + ".map");
    EXPECT_GT(stopped.bytesWith(BlockStatus::NonTried), 0u);

    const CommandResult resumed =
        runCommand(cli() + " image " + shellQuote(mount.device()) + " --out " + shellQuote(out) + " --block-size 64");
    EXPECT_EQ(resumed.exitCode, 3) << resumed.err;
    EXPECT_NE(resumed.err.find("going on from the map"), std::string::npos) << resumed.err;
    expectImage(source, out, kBad);

    // The same as one run without a stop.
    FailingMount fast(sourcePath, kBad);
    ASSERT_TRUE(fast.available());
    const std::string whole = dir.file("whole.img");
    EXPECT_EQ(
        runCommand(cli() + " --quiet image " + shellQuote(fast.device()) + " --out " + shellQuote(whole)).exitCode, 3);
    EXPECT_EQ(readFile(whole), readFile(out));
    EXPECT_TRUE(readMap(whole + ".map").sameBlocks(readMap(out + ".map")));
}

TEST_F(ImageCli, Refusals) {
    // The image on the source itself.
    CommandResult r = runCommand(cli() + " image " + shellQuote(sourcePath) + " --out " + shellQuote(sourcePath));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("onto " + sourcePath + ", the device being imaged"), std::string::npos) << r.err;
    // An existing image without its map.
    const std::string other = dir.file("other.img");
    writeFile(other, {1, 2, 3});
    r = runCommand(cli() + " image " + shellQuote(sourcePath) + " --out " + shellQuote(other));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("exists and has no map"), std::string::npos) << r.err;
    // A map of another device.
    const std::string image = dir.file("x.img");
    std::ofstream(dir.file("x.img.map")) << "0 +\n0 0x10000000 +\n";
    r = runCommand(cli() + " image " + shellQuote(sourcePath) + " --out " + shellQuote(image));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("belongs to another device"), std::string::npos) << r.err;

    // A source that cannot be read from its first sector on.
    FailingMount dead(sourcePath, {{0, 16384}});
    if (!dead.available()) GTEST_SKIP() << dead.skipReason();
    r = runCommand(cli() + " image " + shellQuote(dead.device()) + " --out " + shellQuote(dir.file("dead.img")));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("its first sector and every sector tried across it failed"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("dead.img.map")));
}

// The searches on an image with its map: one bad sector inside a JPEG of a
// camera card. The Basic Search reports it, the file list marks that file
// damaged, and a carve reports it and marks the carved file.
TEST(ImageMapSearches, BadSectorsOfTheMapAreUnreadableToEverySearch) {
    TempDir dir;
    const std::string image = dir.file("card.img");
    std::filesystem::copy_file(fixturePath("card_reformat.img"), image);
    const std::uint64_t size = std::filesystem::file_size(image);
    constexpr std::uint64_t kBadSector = 9301;  // inside IMG_0031.JPG (sectors 9299 to 9304)
    const std::string map =
        fmt::format("# Mapfile\n0 + 1\n0 0x{:X} +\n0x{:X} 0x200 -\n0x{:X} 0x{:X} +\n", kBadSector * 512,
                    kBadSector * 512, (kBadSector + 1) * 512, size - (kBadSector + 1) * 512);
    for (const char* name : {"card.img.map", "elsewhere.map"}) std::ofstream(dir.file(name)) << map;

    CommandResult r = runCommand(cli() + " --quiet basic " + shellQuote(image) + " -p 1");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("1 sectors in 1 places could not be read (sectors 9301)"), std::string::npos) << r.out;

    r = runCommand(cli() + " --quiet ls " + shellQuote(image) + " -p 1 Root/DIR1/100CANON --json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json listing = nlohmann::json::parse(r.out);
    for (const auto& row : listing["rows"])
        EXPECT_EQ(row["check"], row["Name"] == "IMG_0031.JPG" ? "damaged" : "intact") << row["Name"];

    // Named with --map where the name is not the one looked for.
    std::filesystem::rename(dir.file("card.img.map"), dir.file("moved"));
    r = runCommand(cli() + " --quiet carve " + shellQuote(image) + " --map " + shellQuote(dir.file("elsewhere.map")) +
                   " --mode photo --dest " + shellQuote(dir.file("carved")) + " --json");
    EXPECT_NE(r.err.find("1 sectors could not be read"), std::string::npos) << r.err;
    int marked = 0;
    const nlohmann::json carved = nlohmann::json::parse(r.out);
    for (const auto& file : carved["files"])
        if (file["startSector"].get<std::uint64_t>() == 9299 && file["check"].get<std::string>() == "damaged") ++marked;
    EXPECT_EQ(marked, 1);

    // Without a map the card reads whole.
    r = runCommand(cli() + " --quiet basic " + shellQuote(image) + " -p 1");
    EXPECT_EQ(r.out.find("could not be read"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace salvage::test
