// The drive list as a user sees it: attached images by their file names,
// partitions with their volume labels, and disk numbers that stay with their
// disks while more images are attached.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "app/app_context.h"
#include "app/prompt.h"
#include "gui/basic/basic_search_screen.h"
#include "gui/basic_screen.h"
#include "gui/drives/drive_selection_panel.h"
#include "gui/drives/drive_tree_widget.h"
#include "gui/screenshot.h"
#include "support/test_support.h"

namespace salvage::gui {
namespace {

namespace fsys = std::filesystem;

struct DriveListTest : ::testing::Test {
    // A fake sysfs: a disk can "appear" in it between two attachments.
    salvage::test::TempDir sysfs;
    std::unique_ptr<app::AppContext> context = std::make_unique<app::AppContext>(
        app::defaultProfile(), std::make_unique<platform::DeviceRegistry>(sysfs.path().string(), "/dev", false));
    app::ScriptedPrompt prompt;
    std::unique_ptr<CBasicSearch> screen;

    void SetUp() override {
        for (const char* image : {"fat32.img", "mbr_primaries.img"}) {
            Error error;
            ASSERT_GE(context->registry->attachImage(salvage::test::fixturePath(image), &error), 0) << error;
        }
        ASSERT_NO_FATAL_FAILURE(openBasicScreen(screen, *context, prompt, 1100));
    }
    void TearDown() override {
        screen.reset();
        context->reader.closeDevice();
    }

    // "Physical Drives" as shown: each disk's text with its partitions' texts.
    std::vector<std::pair<std::string, std::vector<std::string>>> shownDisks() const {
        std::vector<std::pair<std::string, std::vector<std::string>>> out;
        const storage::DriveTree& tree = screen->drivePanel()->driveState().tree;
        const QTreeWidgetItem* physical = screen->drivePanel()->tree()->widgetItem(tree.physicalDrives());
        for (int i = 0; physical && i < physical->childCount(); ++i) {
            const QTreeWidgetItem* disk = physical->child(i);
            std::vector<std::string> partitions;
            for (int j = 0; j < disk->childCount(); ++j) partitions.push_back(disk->child(j)->text(0).toStdString());
            out.emplace_back(disk->text(0).toStdString(), partitions);
        }
        return out;
    }
};

TEST_F(DriveListTest, ImagesShowTheirFileNamesAndPartitionsTheirLabels) {
    const auto disks = shownDisks();
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0].first, "fat32.img \u2014 Disk Image File (Disk0 - 40.00 MB)");
    EXPECT_EQ(disks[0].second, std::vector<std::string>{"Partition - 1 ( FAT32 ) \u2014 SALVAGE32"});
    EXPECT_EQ(disks[1].first.rfind("mbr_primaries.img \u2014 Disk Image File (Disk1 - ", 0), 0u) << disks[1].first;
    // Its third entry starts within the disk's last 24576 sectors, where the
    // listing of primary entries stops.
    EXPECT_EQ(disks[1].second,
              (std::vector<std::string>{"Partition - 1 ( FAT16 ) \u2014 VOL0", "Partition - 2 ( FAT32 ) \u2014 VOL1"}));

    // The label is only shown: the partition is still found, read and
    // pictured by its own text.
    storage::DriveTree& tree = screen->drivePanel()->driveState().tree;
    const auto disk = tree.findDiskItem(1, tree.physicalDrives());
    const auto second = tree.children(disk).at(1);
    EXPECT_EQ(tree.text(second), "Partition - 2 ( FAT32 )");
    screen->drivePanel()->tree()->selectDriveItem(second);
    EXPECT_EQ(screen->drivePanel()->selectionKind(), "part");
    EXPECT_EQ(screen->drivePanel()->selection().fileSystem, "FAT32");
    screen->drivePanel()->tree()->reapplyImages();
    EXPECT_EQ(screen->drivePanel()->tree()->itemImage(screen->drivePanel()->tree()->widgetItem(second)),
              storage::kImagePartition);

    auto* split = screen->drivePanel()->findChild<QSplitter*>();
    ASSERT_NE(split, nullptr);
    split->setSizes({460, 640});
    screen->drivePanel()->tree()->expandAll();
    EXPECT_TRUE(salvage::gui::test::saveScreenshotIfAsked(screen.get(), "drive_list.png"));
}

TEST_F(DriveListTest, AttachingAnotherImageKeepsTheNumbersShown) {
    // A disk turns up on the machine after the list was made; attaching one
    // more image must not push the images already listed to other numbers.
    fsys::create_directories(sysfs.path() / "block" / "sda");
    QSignalSpy listed(screen.get(), &CBasicSearch::drivesListed);
    ASSERT_TRUE(screen->drivePanel()->attachImage(salvage::test::fixturePath("gpt.img")));
    ASSERT_TRUE(listed.count() > 0 || listed.wait(5000));

    const auto disks = shownDisks();
    ASSERT_EQ(disks.size(), 3u);
    EXPECT_EQ(disks[0].first.rfind("fat32.img \u2014 Disk Image File (Disk0 - ", 0), 0u) << disks[0].first;
    EXPECT_EQ(disks[1].first.rfind("mbr_primaries.img \u2014 Disk Image File (Disk1 - ", 0), 0u) << disks[1].first;
    EXPECT_EQ(disks[2].first.rfind("gpt.img \u2014 Disk Image File (Disk2 - ", 0), 0u) << disks[2].first;
    EXPECT_EQ(disks[2].second, std::vector<std::string>{"Partition - 1 ( NTFS ) \u2014 VOL0"});
}

}  // namespace
}  // namespace salvage::gui
