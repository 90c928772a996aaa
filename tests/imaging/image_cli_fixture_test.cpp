// salvage-cli image on a failing device (the FUSE test device), and the
// searches on an image with its map.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "imaging/mapfile_format.h"
#include "support/failing_mount.h"
#include "support/test_support.h"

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

// A run stopped part way (as Ctrl+C stops it: the hidden --stop-after ends
// it at a known byte count) and run again gives the image and the map of a
// run that was never stopped: stopped in the copy passes at half, and late,
// while the failed areas are trimmed or scraped sector by sector.
TEST_F(ImageCli, RunStoppedPartWayAndResumedGivesTheSameImageAndMapAsOneRun) {
    FailingMount mount(sourcePath, kBad);
    if (!mount.available()) GTEST_SKIP() << mount.skipReason();
    const std::string whole = dir.file("whole.img");
    const std::string image = " image " + shellQuote(mount.device()) + " --block-size 64 --out ";
    ASSERT_EQ(runCommand(cli() + " --quiet" + image + shellQuote(whole)).exitCode, 3);
    const imaging::RescueMap wholeMap = readMap(whole + ".map");

    constexpr std::uint64_t kReadable = (8 << 20) - 175616;
    const struct {
        std::uint64_t stopAfter;
        bool inCopyPasses;
    } cases[] = {{4 << 20, true}, {kReadable - 40 * 512, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stopAfter);
        const std::string out = dir.file(fmt::format("out{}.img", c.stopAfter));
        CommandResult r =
            runCommand(cli() + " --quiet" + image + shellQuote(out) + fmt::format(" --stop-after {}", c.stopAfter));
        EXPECT_EQ(r.exitCode, 4) << r.err;
        EXPECT_NE(r.err.find("run the same command again"), std::string::npos) << r.err;
        const imaging::RescueMap stopped = readMap(out + ".map");
        EXPECT_GE(stopped.bytesWith(BlockStatus::Finished), c.stopAfter);
        EXPECT_EQ(stopped.phase == imaging::RescuePhase::Copying, c.inCopyPasses);
        if (c.inCopyPasses) {
            EXPECT_LT(stopped.bytesWith(BlockStatus::Finished), kReadable);
            EXPECT_GT(stopped.bytesWith(BlockStatus::NonTried), 0u);
        } else {
            EXPECT_EQ(stopped.bytesWith(BlockStatus::NonTried), 0u);
            EXPECT_GT(stopped.bytesWith(BlockStatus::NonTrimmed) + stopped.bytesWith(BlockStatus::NonScraped), 0u);
        }

        r = runCommand(cli() + image + shellQuote(out));
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_NE(r.err.find("going on from the map"), std::string::npos) << r.err;
        expectImage(source, out, kBad);
        EXPECT_EQ(readFile(out), readFile(whole));
        EXPECT_TRUE(readMap(out + ".map").sameBlocks(wholeMap));
    }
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
