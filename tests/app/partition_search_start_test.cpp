/*
 * Tests the rules around a partition search: whether the current selection may be searched, which
 * mode the buttons give, which disk the search receives, and which texts and follow-up steps come
 * afterwards. The functions under test get plain values or a DriveState filled by hand, so no disk
 * is read and no window is needed. Where a rule has many inputs, a table of cases runs through one
 * function, and each case stands on its own. Refusals are compared by their text as well as by the
 * action, since the message is part of the verdict.
 */
#include "app/partition_search_start.h"

#include <gtest/gtest.h>

#include "app/messages.h"

namespace salvage::app {
namespace {

using search::partitions::PartitionScanMode;

// checkPartitionSearch settles a selection in steps: the busy flag ends it silently, then the kind
// of item is judged, and only for a disk or a logical drive does the storage area count. The case
// "busy beats refusal" pins the first step, since the same root selection without the flag is
// refused with a message.
TEST(PartitionSearchStart, ChecksOfTheSelection) {
    // Disk number 3 is also the one in the table's disk rows, so this text serves as their
    // expected refusal.
    const std::string noArea = noStorageAreaText(3);
    EXPECT_EQ(noArea,
              "No physical storage area found in Disk(Disk - 3).\n\nIf you have connected your storage using any usb "
              "hub or extension, check storage connections or connect the storage media directly to your system.");
    struct Case {
        const char* name;
        // Filled by position: busy flag, kind of item, disk or drive number, sectors, size text,
        // whether Deep Search asks, and the logical drive's name. The name is given only in the
        // deep logical drive rows, where a refusal quotes it.
        PartitionSearchCheck check;
        PartitionSearchAction action;
        // Empty unless the action is Refuse: AskMode, SearchLogicalDrive and Nothing carry no
        // text.
        std::string message;
    } cases[] = {
        {"disk", {false, DriveItemKind::Disk, 3, 110592, " 54.00 MB", false, {}}, PartitionSearchAction::AskMode, ""},
        // Either the sectors or the size is enough to go on.
        {"disk without sectors",
         {false, DriveItemKind::Disk, 3, 0, " 54.00 MB", false, {}},
         PartitionSearchAction::AskMode,
         ""},
        {"disk without size",
         {false, DriveItemKind::Disk, 3, 110592, "", false, {}},
         PartitionSearchAction::AskMode,
         ""},
        {"disk without either",
         {false, DriveItemKind::Disk, 3, 0, "", false, {}},
         PartitionSearchAction::Refuse,
         noArea},
        {"busy", {true, DriveItemKind::Disk, 3, 110592, " 54.00 MB", false, {}}, PartitionSearchAction::Nothing, ""},
        {"busy beats refusal",
         {true, DriveItemKind::MyComputer, -1, 0, "", false, {}},
         PartitionSearchAction::Nothing,
         ""},
        {"root",
         {false, DriveItemKind::MyComputer, -1, 0, "", false, {}},
         PartitionSearchAction::Refuse,
         msg::SelectPhysical},
        {"physical root",
         {false, DriveItemKind::PhysicalDrives, -1, 0, "", false, {}},
         PartitionSearchAction::Refuse,
         msg::SelectPhysical},
        {"logical root",
         {false, DriveItemKind::LogicalDrives, -1, 0, "", false, {}},
         PartitionSearchAction::Refuse,
         msg::SelectPhysical},
        // Searching inside a logical drive is not offered on these screens.
        {"logical drive",
         {false, DriveItemKind::LogicalDrive, 1, 2048, "1.00 MB", false, {}},
         PartitionSearchAction::Refuse,
         msg::SelectPhysical},
        {"nothing",
         {false, DriveItemKind::None, -1, 0, "", false, {}},
         PartitionSearchAction::Refuse,
         msg::SelectPhysical},
        // Deep Search also searches inside a logical drive, without a mode.
        {"deep: logical drive",
         {false, DriveItemKind::LogicalDrive, 1, 2048, "1.00 MB", true, "sdb1"},
         PartitionSearchAction::SearchLogicalDrive,
         ""},
        {"deep: empty logical drive",
         {false, DriveItemKind::LogicalDrive, 1, 0, "", true, "sdb1"},
         PartitionSearchAction::Refuse,
         noStorageAreaInDriveText("sdb1")},
        {"deep: disk", {false, DriveItemKind::Disk, 3, 110592, "", true, {}}, PartitionSearchAction::AskMode, ""},
        {"deep: root",
         {false, DriveItemKind::MyComputer, -1, 0, "", true, {}},
         PartitionSearchAction::Refuse,
         msg::SelectPhysicalOrLogical},
    };
    for (const auto& c : cases) {
        const PartitionSearchVerdict v = checkPartitionSearch(c.check);
        EXPECT_EQ(v.action, c.action) << c.name;
        EXPECT_EQ(v.message, c.message) << c.name;
    }
    EXPECT_EQ(std::string(msg::SelectPhysical),
              "Please select the Physical Drive to search deleted or missing Partitions.");
    // rfind with position 0 can match only at the very start, so this compares the opening of the
    // text and leaves what follows the blank line unchecked.
    EXPECT_EQ(noStorageAreaInDriveText("sdb1").rfind("No physical storage area found in Drive(Drive - sdb1 ).\n\n", 0),
              0u);

    // These two kinds have no row in the table above: for them the search goes to the parent item,
    // while the kinds in the second loop are judged as they stand.
    for (const auto kind : {DriveItemKind::Partition, DriveItemKind::Recognised})
        EXPECT_TRUE(partitionSearchGoesToParent(kind));
    for (const auto kind : {DriveItemKind::None, DriveItemKind::MyComputer, DriveItemKind::PhysicalDrives,
                            DriveItemKind::LogicalDrives, DriveItemKind::Disk, DriveItemKind::LogicalDrive})
        EXPECT_FALSE(partitionSearchGoesToParent(kind));
}

// With no button on, the result is None with code 0; no mode is assumed as a default.
TEST(PartitionSearchStart, ModeOfTheChosenButton) {
    struct Case {
        bool hidden, advanced, standard;
        PartitionScanMode mode;
        // Pins the enumerator's number besides its name, so renumbering PartitionScanMode fails
        // here although the comparison of the modes would still pass.
        std::uint32_t code;
    } cases[] = {
        {false, false, true, PartitionScanMode::Standard, 15},
        {false, true, false, PartitionScanMode::Advanced, 10},
        {true, false, false, PartitionScanMode::Cylinder, 5},
        // The buttons exclude each other; were two on, the hidden one and
        // then Advanced would win.
        {true, true, true, PartitionScanMode::Cylinder, 5},
        {false, true, true, PartitionScanMode::Advanced, 10},
        {false, false, false, PartitionScanMode::None, 0},
    };
    for (const auto& c : cases) {
        const PartitionScanMode mode = searchModeOfChoice(c.hidden, c.advanced, c.standard);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(static_cast<std::uint32_t>(mode), c.code);
    }
}

TEST(PartitionSearchStart, DiskFromItsDetails) {
    storage::DriveInfo info;
    // The sector count is not the product of the geometry: 486 x 255 x 63 is 7807590, which is
    // 10650 less than 7818240. The expected total therefore shows that the sectors text is used
    // and not a value computed from cylinders, heads and sectors per track.
    info.sectors = "7818240";
    info.cylinders = "486";
    info.heads = "255";
    info.sectorsPerTrack = "63";
    info.capacity = "3.73 GB";
    // 2 is the disk number, which the device path has to match as well; 17 is the tree item and
    // comes back unchanged.
    const auto disk = partitionSearchDisk(info, 2, 17);
    EXPECT_EQ(disk.number, 2);
    EXPECT_EQ(disk.devicePath, storage::physicalDrivePath(2));
    EXPECT_EQ(disk.totalSectors, 7818240u);
    EXPECT_EQ(disk.cylinders, 486u);
    EXPECT_EQ(disk.tracksPerCylinder, 255u);
    EXPECT_EQ(disk.sectorsPerTrack, 63u);
    EXPECT_EQ(disk.item, 17u);

    // Texts that are not numbers count as 0: the search then reads nothing.
    const auto empty = partitionSearchDisk(storage::DriveInfo{}, 0, storage::kNoDriveItem);
    EXPECT_EQ(empty.totalSectors, 0u);
    EXPECT_EQ(empty.cylinders, 0u);
}

TEST(PartitionSearchStart, TextsWhileRunningAndAtTheEnd) {
    // The mode decides the wording: Standard and Advanced report sectors, while Cylinder puts
    // "reading" after its two numbers.
    EXPECT_EQ(partitionProgressText(PartitionScanMode::Standard, 10240, 110592), "10240 / 110592 sectors");
    EXPECT_EQ(partitionProgressText(PartitionScanMode::Advanced, 0, 110592), "0 / 110592 sectors");
    EXPECT_EQ(partitionProgressText(PartitionScanMode::Cylinder, 3, 6), "3 / 6 reading");

    // The count picks the sentence: 2 gives "partitions", 1 gives "partition", and 0 has a wording
    // of its own without a number.
    const PromptRequest found = partitionSearchResultPrompt(2, 4, "Salvage Data Recovery");
    EXPECT_EQ(found.text, "Found 2 more partitions in selected Disk ( Disk - 4 )");
    // An empty caption would show the executable's name as the title.
    EXPECT_EQ(found.caption, "Salvage Data Recovery");
    EXPECT_EQ(partitionSearchResultPrompt(1, 4, "T").text, "Found 1 more partition in selected Disk ( Disk - 4 )");
    // A logical drive is identified by its name in the text, where a disk is identified by its
    // number.
    EXPECT_EQ(logicalDriveSearchResultPrompt(1, "sdb1", "T").text,
              "Found 1 more partition in selected Drive ( Drive - sdb1 )");
    EXPECT_EQ(logicalDriveSearchResultPrompt(1, "sdb1", "T").caption, "T");
    EXPECT_EQ(found.buttons, PromptButtons::Ok);
    EXPECT_EQ(found.icon, PromptIcon::Information);
    EXPECT_EQ(partitionSearchResultPrompt(0, 4, "T").text, "No more partitions found in selected Disk ( Disk - 4 )");
}

// Only the sector count changes between the cases, so it alone decides the type and the caption:
// 2047 sectors give Unknown, 110592 give FAT32 and 35 GB give NTFS. An unknown type also changes
// the caption to one without a partition number.
TEST(PartitionSearchStart, WholeDiskShownAsOnePartition) {
    struct Case {
        // With 512-byte sectors, 2048 of them make 1 MB: 110592 / 2048 = 54 MB, and 35 x 1024 x
        // 1024 x 2 sectors are 35 GB.
        std::uint64_t sectors;
        std::string type;
        std::string caption;
        // Left empty where the size text is not compared; for that case only the label of the size
        // row is checked.
        std::string size;
    } cases[] = {
        {110592, "FAT32", "Partition - 1 ( FAT32 )", " 54.00 MB"},
        {2047, "Unknown", "Unknown Partition", ""},
        {35ull * 1024 * 1024 * 2, "NTFS", "Partition - 1 ( NTFS )", " 35.00 GB"},
    };
    for (const auto& c : cases) {
        const WholeDiskDetails d = wholeDiskDetails(5, c.sectors, "Basic Search");
        EXPECT_EQ(d.caption, c.caption);
        // Has to stop the test on failure: the code below takes the first six rows and then reads
        // index 6, which would run past the end of a shorter table.
        ASSERT_EQ(d.table.rows.size(), 7u);
        const std::vector<std::vector<std::string>> firstSix = {
            {"1. Disk Number : ", "5"},       {"2. Partition Number : ", "1"},
            {"3. Partition Type : ", c.type}, {"4. Search Mode : ", "Basic Search"},
            {"5. Start Sector : ", "0"},      {"6. End Sector : ", std::to_string(c.sectors)},
        };
        EXPECT_EQ(std::vector<std::vector<std::string>>(d.table.rows.begin(), d.table.rows.begin() + 6), firstSix)
            << c.sectors;
        EXPECT_EQ(d.table.rows[6][0], "7. Size : ");
        if (!c.size.empty()) {
            EXPECT_EQ(d.table.rows[6][1], c.size);
        }
    }
}

// A listing goes on with the search only for a removable disk without
// partitions under "Physical Drives", and never while a scanning log waits.
TEST(PartitionSearchStart, AfterListingSearchIsDueForARemovableUnpartitionedDisk) {
    // Each case that is not due breaks one condition of the first one: a log is pending, the media
    // kind is not removable, or the item sits elsewhere in the tree.
    struct Case {
        const char* name;
        const char* diskText;
        bool underPhysicalDrives;
        bool logPending;
        bool due;
    } cases[] = {
        {"removable stick", "Removable Media (Disk0 - 40.00 MB)", true, false, true},
        {"log pending", "Removable Media (Disk0 - 40.00 MB)", true, true, false},
        {"image", "Disk Image File (Disk1 - 40.00 MB)", true, false, false},
        {"external disk", "External hard disk media (Disk2 - 40.00 MB)", true, false, false},
        {"not under physical drives", "Removable Media (Disk0 - 40.00 MB)", false, false, false},
    };
    for (const auto& c : cases) {
        // A fresh state for each case keeps the list of unpartitioned disks at one entry.
        storage::DriveState drives;
        // The first and last cases share the same text, so only the place of the item in the tree
        // can turn the answer.
        const auto item = c.underPhysicalDrives ? drives.tree.insertDisk(0, c.diskText)
                                                : drives.tree.insertLogicalDrive(0, c.diskText);
        storage::DriveInfo info;
        const std::string text = c.diskText;
        info.kindText = text.substr(0, text.find(" ("));  // the media kind the text starts with
        drives.tree.setInfo(item, info);
        // The geometry gives 5 x 255 x 63 = 80325 sectors, which fits into the 81920 sectors that
        // make 40 MB. The item ties this entry to the tree node whose media kind was set just
        // above.
        drives.unpartitionedDisks.push_back({5, 255, 63, item, 81920, storage::physicalDrivePath(0)});
        EXPECT_EQ(afterListingSearchDue(drives, c.logPending), c.due) << c.name;
    }
    // Without an unpartitioned disk in the list no search is due, even with no log waiting.
    EXPECT_FALSE(afterListingSearchDue(storage::DriveState{}, false));

    EXPECT_TRUE(refreshesSelectionAfterListingSearch(DriveItemKind::Partition));
    EXPECT_FALSE(refreshesSelectionAfterListingSearch(DriveItemKind::Disk));
    EXPECT_FALSE(refreshesSelectionAfterListingSearch(DriveItemKind::Recognised));
}

}  // namespace
}  // namespace salvage::app
