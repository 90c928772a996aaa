// The Basic Search screen's drive listing goes on with a search of the
// removable disks it left without partitions: a USB stick formatted without
// a partition table (fat32_stick.img, FAT32 in sector 0) gets its file
// system as partition 1; the same bytes attached as an image are left alone.

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "app/app_context.h"
#include "app/messages.h"
#include "app/prompt.h"
#include "common/error.h"
#include "gui/basic/basic_search_screen.h"
#include "gui/basic_screen.h"
#include "gui/drives/drive_selection_panel.h"
#include "gui/drives/drive_tree_widget.h"
#include "gui/frame/partition_search_commands.h"
#include "support/test_support.h"

namespace salvage::gui {
namespace {

namespace fsys = std::filesystem;
namespace sp = search::partitions;
using app::PromptAnswer;

constexpr std::uint64_t kStickSectors = 81920;

void put(const fsys::path& p, const std::string& text) {
    fsys::create_directories(p.parent_path());
    std::ofstream(p) << text << "\n";
}

// sdb in a fake sysfs tree: a removable USB stick whose device file holds
// the stick image. The same image is attached as disk 1.
struct AfterListingSearchTest : ::testing::Test {
    salvage::test::TempDir sysfs, dev;
    std::unique_ptr<app::AppContext> context;
    app::ScriptedPrompt prompt;
    std::unique_ptr<CBasicSearch> screen;

    void SetUp() override {
        const fsys::path device = sysfs.path() / "devices/pci0/usb1/1-1/host6/sdb";
        put(device / "vendor", "ACME");
        put(device / "model", "Stick");
        fsys::create_directories(sysfs.path() / "block/sdb");
        fsys::create_directory_symlink(device, sysfs.path() / "block/sdb/device");
        put(sysfs.path() / "block/sdb/size", std::to_string(kStickSectors));
        put(sysfs.path() / "block/sdb/removable", "1");
        const std::string stick = salvage::test::fixturePath("fat32_stick.img");
        fsys::copy_file(stick, dev.file("sdb"));

        context = std::make_unique<app::AppContext>(
            app::defaultProfile(),
            std::make_unique<platform::DeviceRegistry>(sysfs.path().string(), dev.path().string()));
        Error error;
        ASSERT_EQ(context->registry->attachImage(stick, &error), 1) << error;
        ASSERT_NO_FATAL_FAILURE(openBasicScreen(screen, *context, prompt));
        ASSERT_NO_FATAL_FAILURE(waitForTheSearch());
    }
    void TearDown() override {
        screen.reset();
        context->reader.closeDevice();
    }

    DriveSelectionPanel* panel() const { return screen->drivePanel(); }
    storage::DriveTree& driveTree() const { return panel()->driveState().tree; }
    storage::DriveItemId disk(int number) const {
        return driveTree().findDiskItem(number, driveTree().physicalDrives());
    }
    std::vector<std::string> partitionTexts(int number) const {
        std::vector<std::string> out;
        for (auto child : driveTree().children(disk(number))) out.push_back(driveTree().text(child));
        return out;
    }
    void waitForTheSearch() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->partitionSearch()->running(); }, 20000));
    }
    // Refresh Drive List, up to the end of the listing and of what follows it.
    void refreshDriveList() {
        QSignalSpy listed(screen.get(), &CBasicSearch::drivesListed);
        QTest::mouseClick(screen->refreshButton(), Qt::LeftButton);
        ASSERT_TRUE(listed.count() > 0 || listed.wait(5000));
    }
    void expectDriveSelectionControls() const {
        for (QPushButton* b : {screen->searchPartitionsButton(), screen->scanNowButton(), screen->refreshButton(),
                               screen->loadLogButton(), screen->backButton()}) {
            EXPECT_TRUE(b->isVisible() && b->isEnabled()) << b->text().toStdString();
        }
        EXPECT_TRUE(panel()->tree()->isEnabled());
        EXPECT_FALSE(screen->stopPartitionsButton()->isVisible());
        EXPECT_FALSE(screen->progressBar()->isVisible());
    }
};

TEST_F(AfterListingSearchTest, TheListingFindsTheFileSystemOfAStickWithoutPartitionTable) {
    ASSERT_EQ(driveTree().text(disk(0)), "Removable Media (Disk0 - 40.00 MB)");
    ASSERT_NE(disk(1), storage::kNoDriveItem);
    EXPECT_NE(driveTree().text(disk(1)).find("Disk Image File"), std::string::npos);

    // The stick only: one result message, for disk 0.
    ASSERT_EQ(prompt.asked().size(), 1u);
    const app::PromptRequest& result = prompt.asked().front();
    EXPECT_EQ(result.text, "Found 1 more partition in selected Disk ( Disk - 0 )");
    EXPECT_EQ(result.caption, context->profile.productTitle);
    EXPECT_EQ(result.icon, app::PromptIcon::Information);
    EXPECT_EQ(result.buttons, app::PromptButtons::Ok);

    EXPECT_EQ(partitionTexts(0), std::vector<std::string>{"Partition - 1 ( FAT32 )"});
    EXPECT_TRUE(partitionTexts(1).empty());
    const storage::DiskSlot slot = panel()->driveState().diskTable.slot(0);
    ASSERT_EQ(slot.partitionCount, 1u);
    EXPECT_EQ(slot.partitions[0].startSector, 0u);
    EXPECT_EQ(slot.partitions[0].endSector, kStickSectors);

    // On screen under the opened stick, dark green; the image shows nothing new.
    DriveTreeWidget* tree = panel()->tree();
    ASSERT_NE(tree->widgetItem(disk(0)), nullptr);
    EXPECT_TRUE(tree->widgetItem(disk(0))->isExpanded());
    ASSERT_EQ(tree->widgetItem(disk(0))->childCount(), 1);
    QTreeWidgetItem* found = tree->widgetItem(disk(0))->child(0);
    EXPECT_EQ(found->text(0).toStdString(), "Partition - 1 ( FAT32 )");
    EXPECT_EQ(found->foreground(0).color(), DriveTreeWidget::foundItemColour());
    EXPECT_EQ(tree->widgetItem(disk(1))->childCount(), 0);
    expectDriveSelectionControls();

    // The found partition is selected like a listed one.
    tree->selectDriveItem(driveTree().children(disk(0)).front());
    EXPECT_EQ(panel()->selectionKind(), "part");
    QTreeWidget* details = panel()->detailsList();
    ASSERT_EQ(details->topLevelItemCount(), 7);
    EXPECT_EQ(details->topLevelItem(2)->text(1), "FAT32");
    EXPECT_EQ(details->topLevelItem(4)->text(1), "0");
    EXPECT_EQ(details->topLevelItem(5)->text(1), QString::number(kStickSectors));

    // A listing while a scanning log is pending searches nothing.
    prompt.forget();
    context->pendingLogPath = "/nonexistent/pending.kvl";
    ASSERT_NO_FATAL_FAILURE(refreshDriveList());
    EXPECT_FALSE(screen->partitionSearch()->running());
    EXPECT_TRUE(partitionTexts(0).empty());
    EXPECT_TRUE(prompt.asked().empty());
}

TEST_F(AfterListingSearchTest, StopSearchingPartitionsEndsTheSearchAfterTheListing) {
    // Holds the search until it is stopped.
    std::atomic<bool> entered{false};
    screen->partitionSearch()->setAfterListingRunner([&](storage::SectorReader& reader, storage::DriveState& drives,
                                                         const std::function<sp::PartitionParamsFn(int)>& params,
                                                         ScanProgress& progress, const sp::AfterListingDone& done) {
        entered = true;
        while (!progress.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        sp::afterListingSearch(reader, drives, params, progress, done);
    });
    prompt.forget();
    ASSERT_NO_FATAL_FAILURE(refreshDriveList());
    ASSERT_TRUE(QTest::qWaitFor([&] { return entered.load(); }, 5000));
    ASSERT_TRUE(screen->partitionSearch()->afterListingRunning());

    // The tree and the commands wait; only the stop is offered.
    EXPECT_FALSE(panel()->tree()->isEnabled());
    for (QPushButton* b : {screen->searchPartitionsButton(), screen->scanNowButton(), screen->refreshButton(),
                           screen->loadLogButton()}) {
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    }
    EXPECT_TRUE(screen->stopPartitionsButton()->isVisible() && screen->stopPartitionsButton()->isEnabled());
    screen->scanNow();
    EXPECT_EQ(screen->state(), app::ScreenState::DriveSelection);

    // No keeps it running; Yes ends it without a result message.
    prompt.answerNext(PromptAnswer::No);
    QTest::mouseClick(screen->stopPartitionsButton(), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_TRUE(screen->partitionSearch()->running());
    prompt.forget();
    prompt.answerNext(PromptAnswer::Yes);
    QTest::mouseClick(screen->stopPartitionsButton(), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(waitForTheSearch());
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{app::msg::AskStopPartitions});
    EXPECT_TRUE(partitionTexts(0).empty());
    expectDriveSelectionControls();
}

}  // namespace
}  // namespace salvage::gui
