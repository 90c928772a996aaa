/*
 * Checks the mapfile text format from both sides: fixed texts go through parseMapfile, and a map
 * built in memory goes through formatMapfile and back. A parse gives either a map or an error
 * text, so the tests assert on the map before they dereference it and print the error if it is
 * absent. The refusal table at the end pins the exact message for each kind of malformed text.
 */
#include "imaging/mapfile_format.h"

#include <gtest/gtest.h>

namespace salvage::imaging {
namespace {

// As other rescue tools write it, with their comments and spacing.
constexpr const char* kWrittenElsewhere =
    "# Mapfile. Created by a rescue tool\n"
    "# Command line: rescue -d /dev/sdb disk.img disk.map\n"
    "# Start time:   2024-01-05 10:00:00\n"
    "# Current time: 2024-01-05 10:20:00\n"
    "# Scraping failed blocks... (forwards)\n"
    "# current_pos  current_status  current_pass\n"
    "0x00003600     /               1\n"
    "#      pos        size  status\n"
    "0x00000000  0x00003400  -\n"
    "0x00003400  0x00000200  +\n"
    "0x00003600  0x00000800  /\n"
    "0x00003E00  0x00010000  ?\n"
    "0x00013E00  0x00000200  *\n";

TEST(MapfileFormat, ReadsTheFormatOtherToolsWrite) {
    const MapfileParse parsed = parseMapfile(kWrittenElsewhere);
    ASSERT_TRUE(parsed.map) << parsed.error;
    const RescueMap& map = *parsed.map;
    EXPECT_EQ(map.phase, RescuePhase::Scraping);
    EXPECT_EQ(map.currentPos, 0x3600u);
    EXPECT_EQ(map.currentPass, 1);
    // The size is not stated in the text: it follows from the last block, 0x13E00 + 0x200 =
    // 0x14000.
    EXPECT_EQ(map.size(), 0x14000u);
    EXPECT_EQ(map.blocks(), (std::vector<MapBlock>{{0, 0x3400, BlockStatus::Bad},
                                                   {0x3400, 0x200, BlockStatus::Finished},
                                                   {0x3600, 0x800, BlockStatus::NonScraped},
                                                   {0x3E00, 0x10000, BlockStatus::NonTried},
                                                   {0x13E00, 0x200, BlockStatus::NonTrimmed}}));
}

TEST(MapfileFormat, WrittenMapReadsBackTheSame) {
    // The three marks leave untried gaps between them, so six blocks must survive the round trip.
    // The one at 9000 is not on a sector boundary, so positions have to be kept to the byte.
    RescueMap map(1 << 20);
    map.mark(0, 4096, BlockStatus::Finished);
    map.mark(8192, 512, BlockStatus::Bad);
    map.mark(9000, 100, BlockStatus::NonTrimmed);
    map.phase = RescuePhase::Retrying;
    map.currentPass = 3;
    map.currentPos = 8192;
    const std::string text = formatMapfile(map, {"salvage-cli image /dev/sdb --out x.img", "a", "b"});
    // The phase and pass also appear together in a readable comment line, here with the pass
    // number 3.
    EXPECT_NE(text.find("# Retrying bad sectors... Retry 3\n"), std::string::npos);
    const MapfileParse back = parseMapfile(text);
    ASSERT_TRUE(back.map) << back.error;
    EXPECT_TRUE(back.map->sameBlocks(map));
    EXPECT_EQ(back.map->phase, RescuePhase::Retrying);
    EXPECT_EQ(back.map->currentPass, 3);
    EXPECT_EQ(back.map->currentPos, 8192u);
}

TEST(MapfileFormat, OlderStatusLineWithoutPassAndOtherNumberBases) {
    // The status line has no pass, which then reads as 1. Sizes and positions may be decimal,
    // hexadecimal or octal: 0x200 is 512 and 02000 is 1024, exactly where the second block ends.
    // Taken as decimal 2000, it would leave a gap and be refused.
    const MapfileParse parsed = parseMapfile("# old\n1024 ?\n0 512 +\n512 0x200 -\n02000 1024 ?\n");
    ASSERT_TRUE(parsed.map) << parsed.error;
    EXPECT_EQ(parsed.map->currentPass, 1);
    EXPECT_EQ(parsed.map->currentPos, 1024u);
    EXPECT_EQ(parsed.map->blocks(),
              (std::vector<MapBlock>{
                  {0, 512, BlockStatus::Finished}, {512, 512, BlockStatus::Bad}, {1024, 1024, BlockStatus::NonTried}}));
}

TEST(MapfileFormat, EmptyFileIsAnEmptyMap) {
    // Without even a status line the text still parses, to a map of size 0 and not to an error.
    const MapfileParse parsed = parseMapfile("# nothing yet\n\n");
    ASSERT_TRUE(parsed.map);
    EXPECT_EQ(parsed.map->size(), 0u);
}

struct Refusal {
    const char* name;
    const char* text;
    const char* error;
};

class MapfileRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(MapfileRefusals, NamesTheLineAndTheFault) {
    const MapfileParse parsed = parseMapfile(GetParam().text);
    EXPECT_FALSE(parsed.map);
    EXPECT_EQ(parsed.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MapfileRefusals,
    ::testing::Values(Refusal{"overlap", "0 +\n0 1024 +\n512 512 -\n", "line 3: blocks overlap"},
                      Refusal{"gap", "0 +\n0 512 +\n1024 512 -\n", "line 3: a gap before this block"},
                      Refusal{"not_from_zero", "0 +\n512 512 +\n", "line 2: a gap before this block"},
                      Refusal{"unknown_status", "0 +\n0 512 x\n", "line 2: unknown block status"},
                      Refusal{"unknown_phase", "0 Q 1\n", "line 1: unknown current status"},
                      Refusal{"not_a_number", "0 +\n0 5z2 +\n", "line 2: position or size is not a number"},
                      Refusal{"overflow", "0 +\n0 0xFFFFFFFFFFFFFFFFF +\n", "line 2: position or size is not a number"},
                      Refusal{"past_largest", "0 +\n0 0xFFFFFFFFFFFFFFFF +\n1 1 +\n", "line 3: blocks overlap"},
                      Refusal{"zero_size", "0 +\n0 0 +\n", "line 2: a block of size 0"},
                      Refusal{"short_line", "0 +\n0 512\n", "line 2: expected position, size and status"},
                      Refusal{"status_line_missing_field", "0\n", "line 1: expected the current position and status"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace salvage::imaging
