// The carving pass on small images built here: where files start and end
// without format knowledge (next header, maximum size, chunk and range
// ends), the two families' naming, folders after 50,000 files, files cut
// where their format ends, false headers dropped, a destination that
// cannot be written, and a stop.

#include "search/signature/carve_pass.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <sstream>

#include "formats/file_check.h"
#include "platform/device_registry.h"
#include "search/signature/carve_output.h"
#include "search/signature/definitions/photo_definitions.h"
#include "storage/sector_reader.h"
#include "support/test_support.h"

namespace salvage::search::signature {
namespace {

constexpr std::size_t kSector = 512;
constexpr std::size_t kChunk = kSector * kCarveChunkSectors;

// Two made-up types with headers at the start of a sector, and a type
// whose header stands at byte 9.
std::string definitions(std::uint64_t aaMaximum) {
    return "Extension : .aa\nMaximum Size : " + std::to_string(aaMaximum) +
           "\nHeader : 41413A41\nHeader Offset : 1\nFooter :\nDescription : AA\n"
           "Extension : .bb\nMaximum Size : 10000000\nHeader : 4242\nHeader Offset : 1\nFooter :\nDescription : BB\n"
           "Extension : .cc\nMaximum Size : 10000000\nHeader : 43434343\nHeader Offset : 9\nFooter :\n"
           "Description : CC\n";
}

DefinitionList listOf(const std::string& text) {
    SignatureDefinitions d;
    std::istringstream in(text);
    const DefinitionLoad load = loadPhotoDefinitions(in, "test.dll", PhotoPass::General, d);
    EXPECT_TRUE(load.refusals.empty());
    return d.photoGeneral;
}

struct Placed {
    std::size_t sector;
    std::string bytes;  // written at the sector's start (or at byte 8 for "CCCC")
};

class CarvePass : public ::testing::Test {
protected:
    // An image of `sectors` sectors filled with 0x20, with the headers placed.
    void makeImage(std::size_t sectors, const std::vector<Placed>& placed) {
        image_.assign(sectors * kSector, 0x20);
        for (const Placed& p : placed) {
            const std::size_t at = p.sector * kSector + (p.bytes == "CCCC" ? 8 : 0);
            std::copy(p.bytes.begin(), p.bytes.end(), image_.begin() + static_cast<std::ptrdiff_t>(at));
        }
        test::writeFile(dir_.file("raw.img"), image_);
        ASSERT_EQ(registry_.attachImage(dir_.file("raw.img")), 0);
    }
    CarvePassResult carve(const DefinitionList& list, CarveFamily family, bool trim = false, std::uint64_t first = 0,
                          std::uint64_t end = 0) {
        CarveRequest r;
        r.devicePath = storage::physicalDrivePath(0);
        r.startSector = first;
        r.endSector = end ? end : image_.size() / kSector;
        r.outputRoot = dir_.path() / "out";
        r.family = family;
        r.trim = trim;
        CarveHooks hooks;
        hooks.carved = [this](const CarvedFile& f) {
            files_.push_back(f);
            if (stopAfter_ && files_.size() == stopAfter_) progress_.stopRequested = true;
        };
        return carvePass(reader_, r, list, types_, counters_, progress_, hooks);
    }
    // The bytes of the image a file should hold.
    std::vector<std::uint8_t> slice(std::uint64_t sector, std::uint64_t size) const {
        const auto from = image_.begin() + static_cast<std::ptrdiff_t>(sector * kSector);
        return {from, from + static_cast<std::ptrdiff_t>(size)};
    }

    test::TempDir dir_;
    platform::DeviceRegistry registry_{"/nonexistent", "/dev", false};
    storage::SectorReader reader_{registry_};
    std::vector<std::uint8_t> image_;
    TypeList types_;
    CarveCounters counters_;
    ScanProgress progress_;
    std::vector<CarvedFile> files_;
    std::size_t stopAfter_ = 0;
};

struct BoundaryCase {
    const char* name;
    std::size_t sectors;
    std::vector<Placed> placed;
    std::uint64_t aaMaximum;
    std::uint64_t end;  // range end (0: the image's)
    // Each file's start sector, size and how it ended.
    std::vector<std::tuple<std::uint64_t, std::uint64_t, CarveEnd>> want;
};

class CarveBoundaries : public CarvePass, public ::testing::WithParamInterface<BoundaryCase> {};

TEST_P(CarveBoundaries, FilesRunFromTheirHeaderToTheFirstBoundary) {
    const BoundaryCase& c = GetParam();
    makeImage(c.sectors, c.placed);
    const CarvePassResult r = carve(listOf(definitions(c.aaMaximum)), CarveFamily::Photo, false, 0, c.end);
    EXPECT_TRUE(r.deviceOpened);
    EXPECT_FALSE(r.destinationFailed);
    ASSERT_EQ(files_.size(), c.want.size());
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const auto [sector, size, end] = c.want[i];
        SCOPED_TRACE(files_[i].name);
        EXPECT_EQ(files_[i].startSector, sector);
        EXPECT_EQ(files_[i].size, size);
        EXPECT_EQ(files_[i].end, end);
        EXPECT_EQ(test::readFile(files_[i].path), slice(sector, size));
    }
    EXPECT_EQ(counters_.general.load(), c.want.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CarveBoundaries,
    ::testing::Values(
        BoundaryCase{"ConsecutiveSectors",
                     8,
                     {{2, "AA:A"}, {3, "BB"}},
                     100000,
                     0,
                     {{2, 512, CarveEnd::NextHeader}, {3, 5 * 512, CarveEnd::RangeEnd}}},
        // A header in the first sector of a chunk: the file before it keeps
        // what the chunk before gave it.
        BoundaryCase{"HeaderAtAChunkStart",
                     1030,
                     {{0, "BB"}, {512, "AA:A"}},
                     10000000,
                     0,
                     {{0, kChunk, CarveEnd::NextHeader}, {512, 518 * 512, CarveEnd::RangeEnd}}},
        // Maximum 1000: the first chunk gives 1000 bytes, the next one
        // would pass the maximum and closes the file.
        BoundaryCase{"MaximumSize", 1100, {{0, "AA:A"}}, 1000, 0, {{0, 1000, CarveEnd::MaximumSize}}},
        // The range ends inside a chunk: only what was read goes in.
        BoundaryCase{"RangeEndsInsideAChunk",
                     1100,
                     {{510, "BB"}, {700, "AA:A"}},
                     10000000,
                     600,
                     {{510, 90 * 512, CarveEnd::RangeEnd}}},
        // A range of exactly two chunks ends after them.
        BoundaryCase{"RangeOfWholeChunks", 1024, {{1000, "BB"}}, 10000000, 0, {{1000, 24 * 512, CarveEnd::RangeEnd}}},
        // A header at byte 9 of its sector.
        BoundaryCase{"HeaderAtAnOffset",
                     16,
                     {{4, "CCCC"}, {9, "BB"}},
                     10000000,
                     0,
                     {{4, 5 * 512, CarveEnd::NextHeader}, {9, 7 * 512, CarveEnd::RangeEnd}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CarvePass, PhotoAndMultiNameFilesTheirWayAndMultiOpensOneFilePerMatch) {
    // "AA:A" also begins with "AA": a fourth type matches the same sector.
    const std::string both = definitions(100000) +
                             "Extension : .dd\nMaximum Size : 100000\nHeader : 4141\nHeader Offset : 1\nFooter :\n"
                             "Description : DD\n";
    makeImage(8, {{1, "AA:A"}, {4, "BB"}});
    carve(listOf(both), CarveFamily::Photo);
    ASSERT_EQ(files_.size(), 2u);
    EXPECT_EQ(files_[0].name, "GNDR00001.AA");
    EXPECT_EQ(files_[1].name, "GNDR00002.BB");
    EXPECT_EQ(std::filesystem::path(files_[0].path).parent_path(), dir_.path() / "out" / "General" / "AA");

    files_.clear();
    TypeList multiTypes;
    types_ = multiTypes;
    carve(listOf(both), CarveFamily::Multi);
    ASSERT_EQ(files_.size(), 3u);
    EXPECT_EQ(files_[0].name, "AA00001.AA");
    EXPECT_EQ(files_[1].name, "DD00001.DD");
    EXPECT_EQ(files_[0].size, 3u * 512);
    EXPECT_EQ(files_[1].size, 3u * 512);
    EXPECT_EQ(files_[2].name, "BB00001.BB");
}

TEST(CarveFolders, AFullFolderMovesOnToTheNextNumber) {
    const std::vector<std::pair<std::string, std::string>> steps = {{"JPG", "JPG_001"},
                                                                    {"JPG_001", "JPG_002"},
                                                                    {"JPG_009", "JPG_010"},
                                                                    {"JPG_099", "JPG_100"},
                                                                    {"JPG_100", "JPG_101"}};
    for (const auto& [from, to] : steps) EXPECT_EQ(nextTypeFolder("JPG", from), to) << from;

    test::TempDir dir;
    CarveOutput output(dir.path(), CarveFamily::Multi, CarvePassKind::General);
    ASSERT_TRUE(output.preparePass());
    TypeRow row;
    row.extension = row.folder = "MP4";
    row.count = kFilesPerFolder;
    row.lastNumber = kFilesPerFolder;
    const OpenedFile f = output.create(row);
    ASSERT_TRUE(f.file);
    EXPECT_EQ(f.file->commit(), 0);
    EXPECT_EQ(f.name, "MP450001_001.MP4");
    EXPECT_EQ(std::filesystem::path(f.path).parent_path(), dir.path() / "General" / "MP4_001");
    EXPECT_EQ(row.count, 1u);
}

// A name left from an earlier pass is made anew; a link there is replaced,
// never written through, for both families.
TEST(CarveFolders, ANameTakenByAnEarlierPassIsReplacedNotFollowed) {
    for (const CarveFamily family : {CarveFamily::Photo, CarveFamily::Multi}) {
        SCOPED_TRACE(static_cast<int>(family));
        test::TempDir dir;
        const std::string outside = dir.file("outside");
        test::writeFile(outside, {'k', 'e', 'e', 'p'});
        CarveOutput output(dir.path(), family, CarvePassKind::General);
        ASSERT_TRUE(output.preparePass());
        const std::string name = family == CarveFamily::Photo ? "GNDR00001.JPG" : "JPG00001.JPG";
        std::filesystem::create_directories(dir.path() / "General" / "JPG");
        std::filesystem::create_symlink(outside, dir.path() / "General" / "JPG" / name);
        TypeRow row;
        row.extension = row.folder = "JPG";
        const OpenedFile f = output.create(row);
        ASSERT_TRUE(f.file);
        EXPECT_EQ(f.name, name);
        const std::uint8_t data[] = {1, 2, 3};
        EXPECT_EQ(f.file->write(data, sizeof data), 0);
        EXPECT_EQ(f.file->commit(), 0);
        EXPECT_FALSE(std::filesystem::is_symlink(f.path));
        EXPECT_EQ(test::readFile(f.path), (std::vector<std::uint8_t>{1, 2, 3}));
        EXPECT_EQ(test::readFile(outside), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    }
}

TEST(CarveFolders, ExtensionsBecomeSafeNames) {
    EXPECT_EQ(extensionKey(".jpg"), "JPG");
    EXPECT_EQ(extensionKey("MP4"), "MP4");
    EXPECT_EQ(extensionKey("./../x"), "____X");
    EXPECT_EQ(extensionKey("."), "_");
}

// With trimming a JPEG ends at its end marker and the search goes on right
// after it; a header whose marker walk fails at once is no file.
TEST_F(CarvePass, TrimmingCutsAtTheFormatsEndAndDropsFalseHeaders) {
    const auto jpeg = test::readFile(std::string(SALVAGE_SOURCE_DIR) + "/tests/fixtures/carve_samples/baseline.jpg");
    ASSERT_GT(jpeg.size(), 4u);
    const std::string jpegText(jpeg.begin(), jpeg.end());
    const std::string jpgDefinition =
        "Extension : .jpg\nMaximum Size : 1000000\nHeader : FFD8FFE0\nHeader Offset : 1\nFooter :\n"
        "Description : JPEG\n";
    const std::string falseHeader = std::string("\xFF\xD8\xFF\xE0\x00\x00", 6) + "not a jpeg";
    makeImage(24, {{2, jpegText}, {10, falseHeader}, {16, "BB"}});
    const DefinitionList list = listOf(jpgDefinition + definitions(1000));

    carve(list, CarveFamily::Photo, true);
    ASSERT_EQ(files_.size(), 2u);
    EXPECT_EQ(files_[0].startSector, 2u);
    EXPECT_EQ(files_[0].end, CarveEnd::Format);
    EXPECT_EQ(test::readFile(files_[0].path), jpeg);
    EXPECT_EQ(files_[1].startSector, 16u);

    files_.clear();
    carve(list, CarveFamily::Photo, false);
    ASSERT_EQ(files_.size(), 3u);
    EXPECT_EQ(files_[0].size, 8u * 512);  // up to the false header
    EXPECT_EQ(files_[1].startSector, 10u);
}

TEST_F(CarvePass, ADestinationThatCannotBeWrittenStopsThePass) {
    makeImage(8, {{1, "BB"}});
    test::writeFile((dir_.path() / "out").string(), {1});  // a file where the folder should be
    const CarvePassResult r = carve(listOf(definitions(1000)), CarveFamily::Photo);
    EXPECT_TRUE(r.destinationFailed);
    EXPECT_TRUE(files_.empty());
}

TEST_F(CarvePass, AStopKeepsTheFilesWrittenWhole) {
    std::vector<Placed> placed;
    for (std::size_t s = 0; s < 64; s += 4) placed.push_back({s, "BB"});
    makeImage(64, placed);
    stopAfter_ = 2;
    const CarvePassResult r = carve(listOf(definitions(1000)), CarveFamily::Photo);
    EXPECT_TRUE(r.stopped);
    // The second file closed when the third header opened the third file,
    // which the stop then closed as it stood.
    ASSERT_EQ(files_.size(), 3u);
    for (const CarvedFile& f : files_) EXPECT_EQ(test::readFile(f.path), slice(f.startSector, f.size)) << f.name;
}

// A length field of a carved header that points past the range's end: the
// file ends where its data stops being that format (damaged, cut by the
// range), or is no file when the field is its first structure's; without
// trimming every such file runs to the range's end, as any file does.
struct HostileCase {
    const char* name;
    const char* extension;
    std::string bytes;       // at sector 2 of a 16-sector image
    std::uint64_t heldSize;  // 0: no file
};

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string le32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

std::string pngWithHostileChunk() {
    const std::string ihdrData = be32(4) + be32(4) + std::string("\x08\x02\x00\x00\x00", 5);
    std::string ihdr = "IHDR" + ihdrData;
    const auto crc = [](const std::string& b) {
        std::uint32_t c = 0xFFFFFFFF;
        for (const char ch : b) {
            c ^= static_cast<std::uint8_t>(ch);
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320 & (0u - (c & 1)));
        }
        return ~c;
    };
    return std::string("\x89PNG\r\n\x1A\n", 8) + be32(13) + ihdr + be32(crc(ihdr)) + be32(0x7FFFFF00) + "IDAT";
}

class CarveHostileLengths : public CarvePass, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(CarveHostileLengths, EndWhereTheFormatStopsElseNoFile) {
    const HostileCase& c = GetParam();
    makeImage(16, {{2, c.bytes}});
    const std::string header = c.bytes.substr(0, 4);
    std::string hex;
    for (const char ch : header) hex += fmt::format("{:02X}", static_cast<std::uint8_t>(ch));
    const DefinitionList list = listOf(std::string("Extension : .") + c.extension +
                                       "\nMaximum Size : 100000000\nHeader : " + hex +
                                       "\nHeader Offset : 1\nFooter :\nDescription : X\n");
    carve(list, CarveFamily::Multi, true);
    if (c.heldSize == 0) {
        EXPECT_TRUE(files_.empty()) << files_.front().size;
    } else {
        ASSERT_EQ(files_.size(), 1u);
        EXPECT_EQ(files_[0].startSector, 2u);
        EXPECT_EQ(files_[0].size, c.heldSize);
        EXPECT_EQ(files_[0].end, CarveEnd::RangeEnd);
        EXPECT_EQ(files_[0].check, formats::FileCheck::Damaged);
        EXPECT_EQ(test::readFile(files_[0].path), slice(2, c.heldSize));
    }
    // Without trimming: from the header to the range's end.
    files_.clear();
    carve(list, CarveFamily::Multi, false);
    ASSERT_EQ(files_.size(), 1u);
    EXPECT_EQ(files_[0].size, 14u * kSector);
    EXPECT_EQ(files_[0].end, CarveEnd::RangeEnd);
}

const std::string kFtyp = be32(24) + "ftypisom" + be32(0) + "isomavc1";

INSTANTIATE_TEST_SUITE_P(
    Cases, CarveHostileLengths,
    ::testing::Values(
        HostileCase{"PngChunkPastTheRange", "png", pngWithHostileChunk(), 33},
        HostileCase{"Mp4BoxPastTheRange", "mp4", kFtyp + be32(0x40000000) + "mdat", 24},
        HostileCase{"Mp4BoxPastTheRangeAfterTwo", "mp4", kFtyp + be32(8) + "free" + be32(0x7FFFFFFF) + "mdat", 32},
        HostileCase{"RiffSizePastTheRange", "avi", "RIFF" + le32(0x7FFFFFF0) + "AVI LIST" + le32(4) + "hdrl", 0},
        HostileCase{"BmpSizePastTheRange", "bmp",
                    "BM" + le32(0x10000000) + le32(0) + le32(54) + le32(40) + le32(16) + le32(16) +
                        std::string("\x01\x00\x18\x00", 4) + le32(0) + le32(0) + std::string(16, '\0'),
                    0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace salvage::search::signature
