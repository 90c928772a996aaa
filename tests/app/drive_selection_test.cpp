#include "app/drive_selection.h"

#include <gtest/gtest.h>

namespace salvage::app {
namespace {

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

TEST(DriveSelection, ImagesReappliedByKind) {
    struct Case {
        const char* name;
        DriveItemKind kind;
        bool removable;
        int current;
        int image;
    } cases[] = {
        {"My Computer", DriveItemKind::MyComputer, false, 9, 0},
        {"Logical Drives", DriveItemKind::LogicalDrives, false, 9, 1},
        {"Physical Drives", DriveItemKind::PhysicalDrives, false, 9, 3},
        {"found file system", DriveItemKind::Recognised, false, 9, 2},
        {"removable disk", DriveItemKind::Disk, true, 9, 3},
        {"disk image", DriveItemKind::Disk, false, 9, 4},
        {"partition", DriveItemKind::Partition, false, 9, 2},
        {"logical drive", DriveItemKind::LogicalDrive, false, 4, 4},
        {"logical drive keeps its image", DriveItemKind::LogicalDrive, false, 7, 7},
        {"nothing", DriveItemKind::None, false, 9, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(imageOf(c.kind, c.removable, c.current), c.image) << c.name;
}

}  // namespace
}  // namespace salvage::app
