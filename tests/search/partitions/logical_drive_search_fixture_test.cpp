// The search inside a logical drive, on fixture images read as a drive's
// own device: every file system in it becomes a record of the drive and a
// "Recognised" item; a second search adds nothing; nothing may end past the
// drive's end.

#include <gtest/gtest.h>

#include "platform/device_registry.h"
#include "search/partitions/boot_sector_params.h"
#include "search/partitions/logical_drive_search.h"
#include "storage/format_size.h"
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
    struct Want {
        const char* name;
        FileSystemKind type;
        std::uint64_t start, end;
        bool geometry;  // the search works out FAT and NTFS geometry
    };
    const Want want[] = {{"Recognised1", FileSystemKind::Fat32, 2048, 75776, true},
                         {"Recognised2", FileSystemKind::Exfat, 75776, 108544, false},
                         // NTFS spans the copy of its boot sector, past its size field.
                         {"Recognised3", FileSystemKind::Ntfs, 108544, 141312, true}};
    const auto items = tree_.children(target_.item);
    ASSERT_EQ(items.size(), 3u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(rows[i].volumePath, target_.volumePath);
        EXPECT_EQ(rows[i].name(), want[i].name);
        EXPECT_EQ(rows[i].type, want[i].type);
        EXPECT_EQ(rows[i].startSector, want[i].start);
        EXPECT_EQ(rows[i].endSector, want[i].end);
        EXPECT_EQ(rows[i].params.SPC > 0, want[i].geometry);
        EXPECT_EQ(rows[i].item, items[i]);
    }
    EXPECT_EQ(tree_.text(items[1]), "Recognised2 - " + storage::formatSize((108544 - 75776) * 512) + " - exFAT");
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
