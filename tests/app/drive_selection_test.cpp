#include "app/drive_selection.h"

#include <gtest/gtest.h>

namespace salvage::app {
namespace {

using storage::DriveItemKind;

TEST(DriveSelection, GuardsComeBeforeTheKind) {
    struct Case {
        const char* name;
        SelectionGuards guards;
        DriveItemKind kind;
        SelectionAction action;
    } cases[] = {
        {"partition search", {true, false, false, false, false, false}, DriveItemKind::Disk, SelectionAction::Ignore},
        {"after-listing search",
         {false, true, false, false, false, false},
         DriveItemKind::Disk,
         SelectionAction::Ignore},
        {"populate", {false, false, true, false, true, false}, DriveItemKind::Disk, SelectionAction::Ignore},
        {"scan running clears",
         {false, false, false, true, true, false},
         DriveItemKind::Partition,
         SelectionAction::ClearAndIgnore},
        {"nothing selected", {}, DriveItemKind::None, SelectionAction::Ignore},
        {"results take over",
         {false, false, false, false, true, false},
         DriveItemKind::PhysicalDrives,
         SelectionAction::ResultsSelection},
        {"signature results", {false, false, false, false, false, true}, DriveItemKind::Disk, SelectionAction::Ignore},
    };
    for (const auto& c : cases) EXPECT_EQ(decideSelection(c.guards, c.kind), c.action) << c.name;
}

TEST(DriveSelection, DispatchByKindAndKindTexts) {
    struct Case {
        DriveItemKind kind;
        SelectionAction action;
        const char* text;
    } cases[] = {
        {DriveItemKind::MyComputer, SelectionAction::ShowPlaceholder, "My Computer"},
        {DriveItemKind::PhysicalDrives, SelectionAction::ShowDiskTable, "Physical Drives"},
        {DriveItemKind::LogicalDrives, SelectionAction::ShowVolumeTable, "Logical Drives"},
        {DriveItemKind::Disk, SelectionAction::ShowDiskDetails, "Hard Disk"},
        {DriveItemKind::Partition, SelectionAction::ShowPartitionDetails, "part"},
        {DriveItemKind::LogicalDrive, SelectionAction::ShowLogicalDetails, "Logical"},
        {DriveItemKind::Recognised, SelectionAction::ShowFoundFileSystem, "Recognised"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decideSelection({}, c.kind), c.action) << c.text;
        EXPECT_EQ(selectionKindText(c.kind), c.text);
    }
}

}  // namespace
}  // namespace salvage::app

namespace salvage::app {
namespace {

TEST(DriveSelection, ImagesReappliedByText) {
    struct Case {
        const char* text;
        bool childOfLogical;
        int current;
        int image;
    } cases[] = {
        {"My Computer", false, 9, 0},
        {"Logical Drives", false, 9, 1},
        {"Physical Drives", false, 9, 3},
        {"Recognised FAT32 Partition", false, 9, 2},  // "Recognised" before "Partition"
        {"Removable Media (Disk1 - 7.46 GB)", false, 9, 3},
        {"Disk Image File (Disk0 - 40.00 MB)", false, 9, 4},  // no rule but the last
        {"Partition - 1 ( FAT32 )", false, 9, 2},
        {"/media/card (7.46 GB - CARD - FAT32)", true, 4, 4},
        {"/dev/sdb1 (7.46 GB -  - exFAT)", true, 7, 7},
    };
    for (const auto& c : cases) EXPECT_EQ(imageByText(c.text, c.childOfLogical, c.current), c.image) << c.text;
}

}  // namespace
}  // namespace salvage::app
