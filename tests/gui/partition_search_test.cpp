// "Search More Partitions" on the Basic Search screen, on a disk whose
// partition table was wiped (lost_mbr.img: FAT32 at 2048, NTFS at 75776):
// the partitions found join the drive tree and are scanned like listed ones.

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/app_context.h"
#include "app/messages.h"
#include "app/prompt.h"
#include "gui/basic/basic_search_screen.h"
#include "gui/basic_screen.h"
#include "gui/drives/drive_selection_panel.h"
#include "gui/drives/drive_tree_widget.h"
#include "gui/frame/partition_search_commands.h"
#include "gui/results/results_panel.h"
#include "gui/results/results_tree_view.h"
#include "gui/save_dialog_driver.h"
#include "support/test_support.h"

namespace salvage::gui {
namespace {

namespace sp = search::partitions;
using app::PromptAnswer;
using test::DialogDriver;

constexpr std::uint64_t kDiskSectors = 110592;

struct PartitionSearchTest : ::testing::Test {
    std::unique_ptr<app::AppContext> context = std::make_unique<app::AppContext>(
        app::defaultProfile(), std::make_unique<platform::DeviceRegistry>("/nonexistent", "/dev", false));
    app::ScriptedPrompt prompt;
    std::unique_ptr<CBasicSearch> screen;

    virtual const char* image() const { return "lost_mbr.img"; }
    void SetUp() override {
        Error error;
        ASSERT_EQ(context->registry->attachImage(salvage::test::fixturePath(image()), &error), 0) << error;
        ASSERT_NO_FATAL_FAILURE(openBasicScreen(screen, *context, prompt));
    }
    void TearDown() override {
        screen.reset();
        context->reader.closeDevice();
    }

    DriveSelectionPanel* panel() const { return screen->drivePanel(); }
    storage::DriveTree& driveTree() const { return panel()->driveState().tree; }
    storage::DriveItemId disk() const { return driveTree().findDiskItem(0, driveTree().physicalDrives()); }
    std::vector<std::string> partitionTexts() const {
        std::vector<std::string> out;
        for (auto child : driveTree().children(disk())) out.push_back(driveTree().text(child));
        return out;
    }
    std::vector<std::pair<std::string, std::string>> detailRows() const {
        std::vector<std::pair<std::string, std::string>> rows;
        QTreeWidget* list = panel()->detailsList();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows.emplace_back(list->topLevelItem(i)->text(0).toStdString(),
                              list->topLevelItem(i)->text(1).toStdString());
        return rows;
    }
    // The controls of drive selection, all usable, and none of a running search.
    void expectDriveSelectionControls() const {
        for (QPushButton* b : {screen->searchPartitionsButton(), screen->scanNowButton(), screen->refreshButton(),
                               screen->loadLogButton(), screen->backButton()}) {
            EXPECT_TRUE(b->isVisible() && b->isEnabled()) << b->text().toStdString();
        }
        EXPECT_TRUE(panel()->tree()->isEnabled());
        EXPECT_FALSE(screen->stopPartitionsButton()->isVisible());
        EXPECT_FALSE(screen->progressBar()->isVisible());
        EXPECT_EQ(screen->statusLine()->text().toStdString(), app::driveSelectionHint(true));
    }

    // Search More Partitions with the mode dialog answered by the button
    // `answer` ("continue" or "cancel"), after `choose` when given.
    void searchMorePartitions(const char* answer, const char* choose = nullptr) {
        DialogDriver driver;
        driver.then("CSmpSel", [answer, choose](QWidget* d) {
            if (choose) DialogDriver::click(d, choose);
            DialogDriver::click(d, answer);
        });
        QTest::mouseClick(screen->searchPartitionsButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return driver.finished(); }, 5000));
        EXPECT_TRUE(driver.unexpected().empty());
    }
    void waitForTheSearch() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->partitionSearch()->running(); }, 20000));
    }
};

TEST_F(PartitionSearchTest, FoundPartitionsJoinTheTreeAndAreScannedLikeListedOnes) {
    ASSERT_NE(disk(), storage::kNoDriveItem);
    EXPECT_TRUE(partitionTexts().empty());
    EXPECT_EQ(screen->statusLine()->text().toStdString(), app::msg::StartScanNow);

    panel()->tree()->selectDriveItem(disk());
    ASSERT_NO_FATAL_FAILURE(searchMorePartitions("continue"));
    ASSERT_NO_FATAL_FAILURE(waitForTheSearch());
    EXPECT_EQ(context->searchModeCode, 15u);

    ASSERT_EQ(prompt.asked().size(), 1u);
    const app::PromptRequest& result = prompt.asked().front();
    EXPECT_EQ(result.text, "Found 2 more partitions in selected Disk ( Disk - 0 )");
    EXPECT_EQ(result.caption, context->profile.productTitle);
    EXPECT_EQ(result.icon, app::PromptIcon::Information);
    EXPECT_EQ(result.buttons, app::PromptButtons::Ok);

    // In the disk table and in the tree, drawn dark green under the opened disk.
    EXPECT_EQ(partitionTexts(), (std::vector<std::string>{"Partition - 1 ( FAT32 )", "Partition - 2 ( NTFS )"}));
    const storage::DiskSlot slot = panel()->driveState().diskTable.slot(0);
    ASSERT_EQ(slot.partitionCount, 2u);
    EXPECT_EQ(slot.partitions[0].startSector, 2048u);
    EXPECT_EQ(slot.partitions[1].startSector, 75776u);
    DriveTreeWidget* tree = panel()->tree();
    ASSERT_NE(tree->widgetItem(disk()), nullptr);
    EXPECT_TRUE(tree->widgetItem(disk())->isExpanded());
    ASSERT_EQ(tree->widgetItem(disk())->childCount(), 2);
    for (int i = 0; i < 2; ++i) {
        QTreeWidgetItem* item = tree->widgetItem(disk())->child(i);
        EXPECT_EQ(item->text(0).toStdString(), partitionTexts()[static_cast<std::size_t>(i)]);
        EXPECT_EQ(item->foreground(0).color(), DriveTreeWidget::foundItemColour()) << i;
    }
    EXPECT_NE(tree->widgetItem(disk())->foreground(0).color(), DriveTreeWidget::foundItemColour());

    // The first partition is selected with its details; the screen is as before.
    const storage::DriveItemId fat = driveTree().children(disk()).front();
    EXPECT_EQ(tree->selectedDriveItem(), fat);
    EXPECT_EQ(panel()->selectionKind(), "part");
    const auto rows = detailRows();
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[2].second, "FAT32");
    EXPECT_EQ(rows[4].second, "2048");
    EXPECT_EQ(rows[5].second, "75776");
    expectDriveSelectionControls();

    auto* split = panel()->findChild<QSplitter*>();
    ASSERT_NE(split, nullptr);
    split->setSizes({420, 600});
    const QString folder = QStringLiteral(SALVAGE_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(screen->grab().save(folder + "/partition_search.png"));

    // A second search knows them and adds nothing.
    prompt.forget();
    tree->selectDriveItem(driveTree().children(disk()).back());  // a partition stands for its disk
    ASSERT_NO_FATAL_FAILURE(searchMorePartitions("continue"));
    ASSERT_NO_FATAL_FAILURE(waitForTheSearch());
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"No more partitions found in selected Disk ( Disk - 0 )"});
    EXPECT_EQ(partitionTexts().size(), 2u);
    EXPECT_EQ(tree->widgetItem(disk())->childCount(), 2);
    EXPECT_EQ(tree->selectedDriveItem(), fat);

    // Basic Search of the found FAT32 partition reads its folders.
    prompt.forget();
    QTest::mouseClick(screen->scanNowButton(), Qt::LeftButton);
    EXPECT_EQ(screen->rangeLabel()->text(), "Search Range : 2048 to 75775");
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state() == app::ScreenState::Results; }, 20000));
    EXPECT_EQ(prompt.texts(),
              std::vector<std::string>{"Recovery is completed in Basic Search Mode, If your data is not recovered, use "
                                       "other search modes to recover your data."});
    ResultsTreeView* results = screen->results()->resultsTree();
    results->flushNotices();
    ASSERT_GE(results->topLevelItemCount(), 1);
    QStringList names;
    for (int i = 0; i < results->topLevelItem(0)->childCount(); ++i)
        names << results->topLevelItem(0)->child(i)->text(0);
    EXPECT_TRUE(names.contains("DCIM")) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains("Documents")) << names.join(", ").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->results()->populateRunning(); }, 10000));
}

// A small card (lost_small_fat16.img): FAT16 whose size lies in the boot
// sector's 16-bit field, behind a wiped MBR, is found and scanned.
struct SmallCardSearchTest : PartitionSearchTest {
    const char* image() const override { return "lost_small_fat16.img"; }
};

TEST_F(SmallCardSearchTest, TheSmallFat16PartitionIsFoundAndScanned) {
    ASSERT_NE(disk(), storage::kNoDriveItem);
    panel()->tree()->selectDriveItem(disk());
    ASSERT_NO_FATAL_FAILURE(searchMorePartitions("continue"));
    ASSERT_NO_FATAL_FAILURE(waitForTheSearch());
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"Found 1 more partition in selected Disk ( Disk - 0 )"});
    EXPECT_EQ(partitionTexts(), std::vector<std::string>{"Partition - 1 ( FAT16 )"});
    const auto rows = detailRows();
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[4].second, "2048");
    EXPECT_EQ(rows[5].second, "18432");

    prompt.forget();
    QTest::mouseClick(screen->scanNowButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state() == app::ScreenState::Results; }, 20000));
    ResultsTreeView* results = screen->results()->resultsTree();
    results->flushNotices();
    ASSERT_GE(results->topLevelItemCount(), 1);
    QStringList names;
    for (int i = 0; i < results->topLevelItem(0)->childCount(); ++i)
        names << results->topLevelItem(0)->child(i)->text(0);
    EXPECT_TRUE(names.contains("DCIM")) << names.join(", ").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->results()->populateRunning(); }, 10000));
}

TEST_F(PartitionSearchTest, RefusalsAndCancelStartNothing) {
    struct Case {
        const char* name;
        storage::DriveItemId item;
        std::vector<std::string> messages;
    } cases[] = {
        {"my computer", driveTree().root(), {app::msg::SelectPhysical}},
        {"physical drives", driveTree().physicalDrives(), {app::msg::SelectPhysical}},
        {"logical drives", driveTree().logicalDrives(), {app::msg::SelectPhysical}},
    };
    for (const auto& c : cases) {
        prompt.forget();
        panel()->tree()->selectDriveItem(c.item);
        DialogDriver driver;  // notes a mode dialog that must not open
        QTest::mouseClick(screen->searchPartitionsButton(), Qt::LeftButton);
        QTest::qWait(50);
        EXPECT_TRUE(driver.unexpected().empty()) << c.name;
        EXPECT_EQ(prompt.texts(), c.messages) << c.name;
        EXPECT_FALSE(screen->partitionSearch()->running()) << c.name;
    }

    // Cancel in the mode dialog: no search, no message, the code left at 0.
    context->searchModeCode = 10;
    prompt.forget();
    panel()->tree()->selectDriveItem(disk());
    ASSERT_NO_FATAL_FAILURE(searchMorePartitions("cancel", "advancedMode"));
    EXPECT_FALSE(screen->partitionSearch()->running());
    EXPECT_EQ(context->searchModeCode, 0u);
    EXPECT_TRUE(prompt.asked().empty());
    EXPECT_TRUE(partitionTexts().empty());
    EXPECT_EQ(panel()->tree()->selectedDriveItem(), disk());
    expectDriveSelectionControls();
}

TEST_F(PartitionSearchTest, RunningSearchHoldsTheScreenUntilStopped) {
    // Holds the search at its start, half-way through the disk, until stopped.
    std::atomic<bool> entered{false};
    screen->partitionSearch()->setRunner([&](storage::SectorReader& reader, storage::DriveState& drives,
                                             const sp::PartitionSearchDisk& target, sp::PartitionScanMode mode,
                                             const sp::PartitionParamsFn& params, ScanProgress& progress) {
        progress.currentSector = target.totalSectors / 2;
        entered = true;
        while (!progress.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return sp::runPartitionSearch(reader, drives, target, mode, params, progress);
    });
    panel()->tree()->selectDriveItem(disk());
    ASSERT_NO_FATAL_FAILURE(searchMorePartitions("continue", "advancedMode"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return entered.load(); }, 5000));
    ASSERT_TRUE(screen->partitionSearch()->running());
    EXPECT_EQ(context->searchModeCode, 10u);

    EXPECT_EQ(screen->statusLine()->text(), "Searching Partitions by Advanced Mode:");
    EXPECT_TRUE(screen->progressBar()->isVisible());
    EXPECT_FALSE(screen->stopButton()->isVisible());
    EXPECT_TRUE(screen->stopPartitionsButton()->isVisible() && screen->stopPartitionsButton()->isEnabled());
    for (QPushButton* b : {screen->searchPartitionsButton(), screen->scanNowButton(), screen->refreshButton()})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_FALSE(panel()->tree()->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return screen->rangeLabel()->text() == QString("%1 / %2 sectors").arg(kDiskSectors / 2).arg(kDiskSectors);
        },
        3000))
        << screen->rangeLabel()->text().toStdString();
    EXPECT_EQ(screen->sectorLabel()->text(), QString::number(kDiskSectors / 2));
    EXPECT_EQ(screen->progressBar()->value(), static_cast<int>(kDiskSectors / 2));
    // Commands that reach the screen anyway change nothing.
    QTest::mouseClick(screen->searchPartitionsButton(), Qt::LeftButton);
    panel()->tree()->selectDriveItem(driveTree().root());
    screen->scanNow();
    EXPECT_EQ(screen->state(), app::ScreenState::DriveSelection);
    EXPECT_TRUE(prompt.asked().empty());

    // No keeps it running; Yes ends it without a result message.
    prompt.answerNext(PromptAnswer::No);
    QTest::mouseClick(screen->stopPartitionsButton(), Qt::LeftButton);
    ASSERT_EQ(prompt.asked().size(), 1u);
    const app::PromptRequest& ask = prompt.asked().front();
    EXPECT_EQ(ask.text, "Do you want to stop searching partition?");
    EXPECT_EQ(ask.buttons, app::PromptButtons::YesNo);
    EXPECT_EQ(ask.defaultAnswer, PromptAnswer::No);
    EXPECT_EQ(ask.caption, "Message");
    QTest::qWait(50);
    EXPECT_TRUE(screen->partitionSearch()->running());

    prompt.forget();
    prompt.answerNext(PromptAnswer::Yes);
    QTest::mouseClick(screen->stopPartitionsButton(), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(waitForTheSearch());
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{app::msg::AskStopPartitions});
    expectDriveSelectionControls();

    // Nothing was recorded: the disk is shown as one partition over all of it.
    EXPECT_TRUE(partitionTexts().empty());
    EXPECT_EQ(panel()->tree()->selectedDriveItem(), disk());
    EXPECT_EQ(panel()->shownItemText(), "Partition - 1 ( FAT32 )");
    EXPECT_EQ(detailRows(), (std::vector<std::pair<std::string, std::string>>{
                                {"1. Disk Number : ", "0"},
                                {"2. Partition Number : ", "1"},
                                {"3. Partition Type : ", "FAT32"},
                                {"4. Search Mode : ", "Basic Search"},
                                {"5. Start Sector : ", "0"},
                                {"6. End Sector : ", std::to_string(kDiskSectors)},
                                {"7. Size : ", " 54.00 MB"},
                            }));
}

}  // namespace
}  // namespace salvage::gui
