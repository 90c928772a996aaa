#include "app/drive_details.h"

#include <gtest/gtest.h>

#include "app/mode_layout.h"

namespace salvage::app {
namespace {

storage::DriveInfo disk(const std::string& name, const std::string& model) {
    storage::DriveInfo d;
    d.diskName = name;
    d.modelText = model;
    d.sizeKindText = "1.00 GB - Removable Media";
    return d;
}

std::vector<std::string> column(const DetailsTable& t, std::size_t c) {
    std::vector<std::string> out;
    for (const auto& row : t.rows) out.push_back(row.at(c));
    return out;
}

TEST(DriveDetails, DiskTableNumbersInTreeOrderThenSortsByDiskNumberText) {
    const DetailsTable t = diskTable({disk("Disk2", "B"), disk("disk10", "C"), disk("Disk1", "A")});
    ASSERT_EQ(t.columns.size(), 4u);
    EXPECT_EQ(t.columns[0].title, "No.");
    EXPECT_EQ(t.columns[0].width, 0);
    EXPECT_EQ(t.columns[1].title, "Disk number");
    // Text order, case-insensitive: "Disk1" < "disk10" < "Disk2".
    EXPECT_EQ(column(t, 1), (std::vector<std::string>{"Disk1", "disk10", "Disk2"}));
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_EQ(column(t, 2), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(t.rows[0][3], "1.00 GB - Removable Media");
}

TEST(DriveDetails, VolumeTableKeepsTreeOrder) {
    storage::DriveInfo a, b;
    a.driveText = "sdc1";
    a.labelText = "CARD";
    a.sizeText = "7.46 GB";
    a.fileSystemText = "FAT32";
    b.driveText = "sdb1";
    const DetailsTable t = volumeTable({a, b});
    ASSERT_EQ(t.columns.size(), 5u);
    EXPECT_EQ(t.columns[4].title, "Type");
    EXPECT_EQ(t.rows[0], (std::vector<std::string>{"1", "sdc1", "CARD", "7.46 GB", "FAT32"}));
    EXPECT_EQ(t.rows[1][1], "sdb1");
}

TEST(DriveDetails, DiskRowsAreFixedAndTheDeviceIdLosesSlashesAndDots) {
    storage::DriveInfo d;
    d.model = "Kingston DataTraveler USB Device";
    d.capacity = "";  // no size reported
    d.sectors = "15633408";
    d.devicePath = "\\\\.\\PHYSICALDRIVE1";
    const DetailsTable t = diskDetails(d);
    ASSERT_EQ(t.rows.size(), 13u);
    EXPECT_EQ(t.rows[0], (std::vector<std::string>{"1. Model :", "Kingston DataTraveler USB Device"}));
    EXPECT_EQ(t.rows[3], (std::vector<std::string>{"4. Capacity(size) :", ""}));
    EXPECT_EQ(t.rows[6], (std::vector<std::string>{"7. Sectors :", "15633408"}));
    EXPECT_EQ(t.rows[12], (std::vector<std::string>{"13. Physical Device ID :", "PHYSICALDRIVE1"}));
    EXPECT_EQ(t.columns[0].width, 230);
}

TEST(DriveDetails, PartitionRowsHoldTheRangeAndSize) {
    const DetailsTable t = partitionDetails({1, 1, "FAT32", "Basic Search", 2048, 81920});
    ASSERT_EQ(t.rows.size(), 7u);
    const std::vector<std::vector<std::string>> expected = {
        {"1. Disk Number : ", "1"},        {"2. Partition Number : ", "2"},
        {"3. Partition Type : ", "FAT32"}, {"4. Search Mode : ", "Basic Search"},
        {"5. Start Sector : ", "2048"},    {"6. End Sector : ", "81920"},
        {"7. Size : ", " 39.00 MB"},
    };
    EXPECT_EQ(t.rows, expected);
    // A damaged entry whose end lies before its start shows no negative size.
    EXPECT_EQ(partitionDetails({0, 0, "FAT16", "Basic Search", 100, 50}).rows[6][1], "0 Byte");
    // A partition cut to the disk's end says how many sectors are missing.
    const DetailsTable cut = partitionDetails({1, 0, "FAT32", "Basic Search", 2048, 8192, 73728});
    ASSERT_EQ(cut.rows.size(), 8u);
    EXPECT_EQ(cut.rows[5][1], "8192");
    EXPECT_EQ(cut.rows[7],
              (std::vector<std::string>{"8. Missing Sectors : ", "73728 (cut: the disk ends before the partition does)"}));
}

TEST(DriveDetails, LogicalRowsAndModeNames) {
    storage::DriveInfo v;
    v.sectorsText = "204800";
    v.fileSystemText = "exFAT";
    v.driveText = "sdb1";
    v.modeName = "Basic Search";
    v.serialText = "1A2B3C4D";
    const DetailsTable t = logicalDetails(v);
    ASSERT_EQ(t.rows.size(), 9u);
    EXPECT_EQ(t.rows[0], (std::vector<std::string>{"1. Start Sector :", "0"}));
    EXPECT_EQ(t.rows[1], (std::vector<std::string>{"2. End Sector : ", "204800"}));
    EXPECT_EQ(t.rows[2][1], "exFAT");
    EXPECT_EQ(t.rows[8], (std::vector<std::string>{"9. Serial Number : ", "1A2B3C4D"}));

    ProductProfile profile;
    profile.signatureModeLabel = "Sig-raw";
    EXPECT_EQ(searchModeName(SearchMode::Basic, profile), "Basic Search");
    EXPECT_EQ(searchModeName(SearchMode::Video, profile), "Video Search");
    EXPECT_EQ(searchModeName(SearchMode::Signature, profile), "Sig-raw Search");
}

}  // namespace
}  // namespace salvage::app
