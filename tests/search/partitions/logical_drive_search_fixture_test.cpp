// The search inside a logical drive, on fixture images read as a drive's
// own device: every file system in it becomes a row of the drive and a
// "Recognised" item; a second search adds nothing; nothing may end past the
// drive's end.

#include <gtest/gtest.h>

#include "platform/device_registry.h"
#include "search/partitions/boot_sector_params.h"
#include "search/partitions/logical_drive_search.h"
#include "support/test_support.h"

namespace salvage::search::partitions {
namespace {

using namespace results;

class LogicalDriveSearch : public ::testing::Test {
protected:
    void attach(const std::string& image) {
        ASSERT_EQ(registry_.attachImage(test::fixturePath(image)), 0);
        target_.volumePath = storage::physicalDrivePath(0);
        const auto device = reader_.openDevice(target_.volumePath);
        ASSERT_TRUE(device);
        target_.totalSectors = device->size() / 512;
        target_.volumeEnd = target_.totalSectors;
        target_.item = tree_.insertLogicalDrive(0, "Local Disk (E:)");
    }
    PartitionSearchResult search() {
        return searchLogicalDrive(reader_, target_, table_, &tree_, bootSectorParams(reader_, target_.volumePath),
                                  progress_);
    }

    platform::DeviceRegistry registry_{"/nonexistent", "/dev", false};
    storage::SectorReader reader_{registry_};
    storage::DriveTree tree_;
    FoundFileSystemTable table_;
    LogicalDriveTarget target_;
    ScanProgress progress_;
};

TEST_F(LogicalDriveSearch, EveryFileSystemInsideBecomesARowAndAnItemOnce) {
    attach("lost_gpt.img");
    const auto first = search();
    ASSERT_EQ(first.found.size(), 3u);
    const auto rows = table_.rows();
    ASSERT_EQ(rows.size(), 3u);
    const std::string key = "Log|" + target_.volumePath + "|";
    const std::vector<std::array<std::string, 4>> want = {{"Recognised1", "FAT32", "2048", "75776"},
                                                          {"Recognised2", "exFAT", "75776", "108544"},
                                                          {"Recognised3", "NTFS", "108544", "141311"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][FfsKey], key);
        EXPECT_EQ((std::array<std::string, 4>{rows[i][FfsName], rows[i][FfsType], rows[i][FfsStartSector],
                                              rows[i][FfsEndSector]}),
                  want[i]);
    }
    const auto items = tree_.children(target_.item);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(tree_.text(items[1]), "Recognised2 - " + rows[1][FfsSize] + " - exFAT");
    EXPECT_EQ(tree_.kind(items[1]), DriveItemKind::Recognised);

    EXPECT_TRUE(search().found.empty());  // a second search adds nothing
    EXPECT_EQ(table_.size(), 3u);
}

TEST_F(LogicalDriveSearch, NothingThatEndsPastTheDriveIsRecorded) {
    attach("lost_gpt.img");
    target_.volumeEnd = 120000;  // the NTFS file system ends at 141311
    const auto found = search();
    ASSERT_EQ(found.found.size(), 2u);
    EXPECT_EQ(found.found.back().type, "exFAT");
}

}  // namespace
}  // namespace salvage::search::partitions
