// The Create Disk Image screen's decisions: the map's cells, the commands of
// each state, the refusals before a start and the line a run ends with.

#include "app/imaging_screen.h"

#include <gtest/gtest.h>

#include "app/imaging_map_cells.h"

namespace salvage::app {
namespace {

using imaging::BlockStatus;
using imaging::MapBlock;

// Turns cells into one letter each by using the enum's value as an index into "r.FB". MapCell's
// values must therefore run read, not tried, failed, bad from 0; reordering them breaks the
// expected strings.
std::string cellText(const std::vector<MapCell>& cells) {
    std::string text;
    for (MapCell c : cells) text += "r.FB"[static_cast<int>(c)];
    return text;
}

// A cell covering several blocks takes the worst of them, so that damage stays visible at any
// scale. With 8 GiB in 8 cells, a 512-byte bad block just past 3 GiB marks the whole fourth cell.
// Block ends are exclusive: with cells of 250 bytes, a block ending at 500 stays out of the third
// cell, while the failed block from 501 marks it.
TEST(ImagingMapCells, EachCellShowsTheWorstStateItHolds) {
    const struct {
        const char* what;
        std::vector<MapBlock> blocks;
        std::uint64_t size;
        std::size_t count;
        const char* cells;  // r read, . not tried, F failed, B bad
    } cases[] = {
        {"all read", {{0, 1000, BlockStatus::Finished}}, 1000, 4, "rrrr"},
        {"nothing read yet", {{0, 1000, BlockStatus::NonTried}}, 1000, 4, "...."},
        {"one bad sector of a large disk stays visible",
         {{0, (3ull << 30) + 4096, BlockStatus::Finished},
          {(3ull << 30) + 4096, 512, BlockStatus::Bad},
          {(3ull << 30) + 4608, (5ull << 30) - 4608, BlockStatus::Finished}},
         8ull << 30,
         8,
         "rrrBrrrr"},
        {"a cell read up to its last byte is read; the next one starts untried",
         {{0, 500, BlockStatus::Finished}, {500, 500, BlockStatus::NonTried}},
         1000,
         4,
         "rr.."},
        {"a block ending one byte into a cell marks it",
         {{0, 501, BlockStatus::Finished}, {501, 499, BlockStatus::NonTrimmed}},
         1000,
         4,
         "rrFF"},
        {"failed areas still to be trimmed or scraped, not tried, bad",
         {{0, 250, BlockStatus::NonScraped},
          {250, 250, BlockStatus::NonTried},
          {500, 250, BlockStatus::Bad},
          {750, 250, BlockStatus::Finished}},
         1000,
         4,
         "F.Br"},
        {"more cells than bytes", {{0, 2, BlockStatus::Finished}, {2, 1, BlockStatus::Bad}}, 3, 3, "rrB"},
        {"a size not divided by the cells", {{0, 7, BlockStatus::Finished}, {7, 3, BlockStatus::Bad}}, 10, 3, "rrB"},
    };
    for (const auto& c : cases) EXPECT_EQ(cellText(mapCells(c.blocks, c.size, c.count)), c.cells) << c.what;
    // With no size there is nothing to divide, yet the map keeps the number of cells asked for.
    EXPECT_TRUE(mapCells({}, 0, 5).size() == 5);
}

// Stopping allows no command at all, since the run is still winding down. Stopped offers resume,
// Failed goes back to the commands of Choosing, and closing is refused while a run is active.
TEST(ImagingScreen, CommandsOfEachState) {
    using S = ImagingScreenState;
    const struct {
        S state;
        bool choose, start, stop, resume, attach, close;
    } cases[] = {
        {S::Choosing, true, true, false, false, false, true},    {S::Running, false, false, true, false, false, false},
        {S::Stopping, false, false, false, false, false, false}, {S::Stopped, false, false, false, true, true, true},
        {S::Finished, false, false, false, false, true, true},   {S::Failed, true, true, false, false, false, true},
    };
    for (const auto& c : cases) {
        const ImagingCommands got = imagingCommands(c.state);
        EXPECT_EQ(got.choose, c.choose) << static_cast<int>(c.state);
        EXPECT_EQ(got.start, c.start) << static_cast<int>(c.state);
        EXPECT_EQ(got.stop, c.stop) << static_cast<int>(c.state);
        EXPECT_EQ(got.resume, c.resume) << static_cast<int>(c.state);
        EXPECT_EQ(got.attach, c.attach) << static_cast<int>(c.state);
        EXPECT_EQ(got.close, c.close) << static_cast<int>(c.state);
    }
    // A run with unreadable areas still counts as finished, because its image is complete in
    // length; a lost source counts as failed.
    EXPECT_EQ(stateAfter(imaging::RescueOutcome::Partial), S::Finished);
    EXPECT_EQ(stateAfter(imaging::RescueOutcome::Stopped), S::Stopped);
    EXPECT_EQ(stateAfter(imaging::RescueOutcome::SourceLost), S::Failed);
}

TEST(ImagingScreen, RefusalsAndOutcomeTexts) {
    EXPECT_EQ(imagingStartRefusal("", "x.img"), "Choose the device to image.");
    EXPECT_EQ(imagingStartRefusal("/dev/sdb", ""), "Choose the image file to write.");
    EXPECT_EQ(imagingStartRefusal("/dev/sdb", "x.img"), "");

    // 4 << 20 bytes are 4 MiB, all marked as read before the first text is made.
    imaging::RescueMap map(4 << 20);
    map.mark(0, 4 << 20, BlockStatus::Finished);
    EXPECT_EQ(imagingOutcomeText(imaging::RescueOutcome::Complete, map, "x.map", ""),
              "Every sector was read: the image holds all 4.0 MiB of the device.");
    // Two bad areas, one of them a bad sector beside a part still to be scraped.
    map.mark(1024, 512, BlockStatus::Bad);
    // This joins the bad sector before it: 1024 to 1536 and 1536 to 2560 touch and count as one
    // area of 1536 bytes. With the 512 bytes at 1 MiB that makes 2048 bytes, "2.0 KiB in 2 areas".
    // The rescued part, 4 MiB less 2 KiB, still rounds to 4.0 MiB.
    map.mark(1536, 1024, BlockStatus::NonScraped);
    map.mark(1 << 20, 512, BlockStatus::Bad);
    EXPECT_EQ(imagingOutcomeText(imaging::RescueOutcome::Partial, map, "x.map", ""),
              "The image is made: 4.0 MiB rescued; 2.0 KiB in 2 areas could not be read and are zeros in the image, "
              "listed in the map x.map.");
    // Marking again replaces the earlier state, so the second half no longer counts as rescued. 2
    // MiB less the 2 KiB above rounds to 2.0 MiB.
    map.mark(2 << 20, 2 << 20, BlockStatus::NonTried);
    EXPECT_EQ(imagingOutcomeText(imaging::RescueOutcome::Stopped, map, "x.map", ""),
              "Stopped with 2.0 MiB of 4.0 MiB rescued: Resume goes on where it stopped (map x.map).");
    // For a failed write the text handed in is shown as it is, without figures from the map.
    EXPECT_EQ(imagingOutcomeText(imaging::RescueOutcome::WriteFailed, map, "x.map", "cannot write the image"),
              "cannot write the image");
}

}  // namespace
}  // namespace salvage::app
