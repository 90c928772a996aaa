#include "gui/basic/basic_search_screen.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "app/app_context.h"
#include "app/messages.h"
#include "app/mode_layout.h"
#include "app/prompt.h"
#include "gui/basic_screen.h"
#include "gui/drives/drive_selection_panel.h"
#include "gui/drives/drive_tree_widget.h"
#include "gui/drives/no_device_window.h"
#include "gui/results/results_panel.h"
#include "results/folder_table.h"
#include "support/manifest.h"
#include "support/test_support.h"

namespace salvage::gui {
namespace {

using app::PromptAnswer;
using app::ScreenState;

std::unique_ptr<app::AppContext> contextWithImage(const std::string& image) {
    auto context = std::make_unique<app::AppContext>(
        app::defaultProfile(), std::make_unique<platform::DeviceRegistry>("/nonexistent", "/dev", false));
    if (!image.empty()) {
        Error error;
        EXPECT_GE(context->registry->attachImage(test::fixturePath(image), &error), 0) << error;
    }
    return context;
}

void saveScreenshot(QWidget* window, const char* name) {
    const QString folder = QStringLiteral(SALVAGE_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(window->grab().save(folder + "/" + name));
}

// Holds the scan at its start until released or stopped, so that the
// scanning state can be looked at without racing the worker.
struct ScanGate {
    std::atomic<bool> open{false};
    std::atomic<bool> entered{false};

    CBasicSearch::ScanRunner runner() {
        return [this](storage::SectorReader& reader, search::BasicSearchState& state) {
            entered = true;
            // Shown half-way, as a long sweep would be.
            state.progress.currentSector = (state.target.firstSector + state.target.endSector) / 2;
            while (!open && !state.progress.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return search::runBasicScan(reader, state);
        };
    }
};

struct BasicScreenTest : ::testing::Test {
    std::unique_ptr<app::AppContext> context = contextWithImage("fat32.img");
    app::ScriptedPrompt prompt;
    std::unique_ptr<CBasicSearch> screen;

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openBasicScreen(screen, *context, prompt)); }
    void TearDown() override {
        screen.reset();
        context->reader.closeDevice();
    }

    DriveSelectionPanel* panel() const { return screen->drivePanel(); }
    storage::DriveTree& driveTree() const { return panel()->driveState().tree; }

    storage::DriveItemId diskItem() const { return driveTree().findDiskItem(0, driveTree().physicalDrives()); }
    storage::DriveItemId partitionItem() const {
        const auto children = driveTree().children(diskItem());
        return children.empty() ? storage::kNoDriveItem : children.front();
    }
    void select(storage::DriveItemId id) { panel()->tree()->selectDriveItem(id); }

    std::vector<std::pair<QString, QString>> detailRows() const {
        std::vector<std::pair<QString, QString>> rows;
        QTreeWidget* list = panel()->detailsList();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows.emplace_back(list->topLevelItem(i)->text(0), list->topLevelItem(i)->text(1));
        return rows;
    }

    void startGatedScan(ScanGate& gate) {
        screen->setScanRunner(gate.runner());
        select(partitionItem());
        QTest::mouseClick(screen->scanNowButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.entered.load(); }, 5000));
        ASSERT_EQ(screen->state(), ScreenState::Scanning);
    }
};

TEST_F(BasicScreenTest, DriveSelectionShowsTheDetailsOfEachKind) {
    // Root: the placeholder, no details.
    EXPECT_EQ(panel()->tree()->selectedDriveItem(), driveTree().root());
    EXPECT_FALSE(panel()->detailsShown());
    EXPECT_EQ(panel()->placeholder()->text(), "Select drive to start recovery...");
    EXPECT_EQ(screen->statusLine()->text().toStdString(), app::driveSelectionHint(true));

    ASSERT_NE(partitionItem(), storage::kNoDriveItem);
    EXPECT_EQ(driveTree().text(partitionItem()), "Partition - 1 ( FAT32 )");
    select(partitionItem());
    ASSERT_TRUE(panel()->detailsShown());
    EXPECT_EQ(panel()->selectionKind(), "part");
    const auto rows = detailRows();
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], std::make_pair(QString("1. Disk Number : "), QString("0")));
    EXPECT_EQ(rows[2], std::make_pair(QString("3. Partition Type : "), QString("FAT32")));
    EXPECT_EQ(rows[3], std::make_pair(QString("4. Search Mode : "), QString("Basic Search")));
    EXPECT_EQ(rows[4], std::make_pair(QString("5. Start Sector : "), QString("2048")));
    EXPECT_EQ(rows[5], std::make_pair(QString("6. End Sector : "), QString("81920")));
    saveScreenshot(screen.get(), "drive_selection.png");

    select(diskItem());
    EXPECT_EQ(panel()->selectionKind(), "Hard Disk");
    const auto disk = detailRows();
    ASSERT_EQ(disk.size(), 13u);
    EXPECT_EQ(disk[1].second, "Disk Image File");
    EXPECT_EQ(disk[6], std::make_pair(QString("7. Sectors :"), QString("81920")));
    EXPECT_EQ(disk[12].second, "PHYSICALDRIVE0");

    select(driveTree().physicalDrives());
    EXPECT_EQ(panel()->selectionKind(), "Physical Drives");
    ASSERT_EQ(panel()->detailsList()->topLevelItemCount(), 1);
    EXPECT_EQ(panel()->detailsList()->topLevelItem(0)->text(1), "Disk0");
    EXPECT_TRUE(panel()->detailsList()->isColumnHidden(0));  // "No." has width 0

    select(driveTree().root());
    EXPECT_FALSE(panel()->detailsShown());
    EXPECT_TRUE(prompt.asked().empty());
}

TEST_F(BasicScreenTest, ScanNowWithoutADriveStartsNothing) {
    for (storage::DriveItemId id : {driveTree().root(), driveTree().physicalDrives(), driveTree().logicalDrives()}) {
        prompt.forget();
        select(id);
        QTest::mouseClick(screen->scanNowButton(), Qt::LeftButton);
        EXPECT_EQ(prompt.texts(), std::vector<std::string>{app::msg::SelectDrive});
        EXPECT_EQ(screen->state(), ScreenState::DriveSelection);
        EXPECT_FALSE(screen->scanRunning());
        EXPECT_EQ(screen->scanCount(), 0u);
    }
}

TEST_F(BasicScreenTest, FullScanEndsWithTheFoldersInTheResultsTree) {
    select(partitionItem());
    QTest::mouseClick(screen->scanNowButton(), Qt::LeftButton);
    EXPECT_EQ(screen->rangeLabel()->text(), "Search Range : 2048 to 81919");
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state() == ScreenState::Results; }, 20000));

    EXPECT_EQ(prompt.texts(),
              std::vector<std::string>{"Recovery is completed in Basic Search Mode, If your data is not recovered, use "
                                       "other search modes to recover your data."});
    EXPECT_EQ(screen->scanCount(), 1u);
    EXPECT_TRUE(screen->saveDataButton()->isVisible());
    EXPECT_TRUE(screen->saveLogButton()->isVisible());
    EXPECT_FALSE(screen->scanNowButton()->isVisible());
    EXPECT_FALSE(screen->progressBar()->isVisible());
    EXPECT_EQ(screen->statusLine()->text().toStdString(), app::msg::SelectAndSave);

    // Every live folder of the root directory is under "Root" with its name.
    ResultsTreeView* tree = screen->results()->resultsTree();
    tree->flushNotices();
    ASSERT_GE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "Root");
    QStringList names;
    for (int i = 0; i < root->childCount(); ++i) names << root->child(i)->text(0);
    const test::Manifest manifest = test::loadManifest("fat32");
    int rootFolders = 0;
    for (const auto& e : manifest.volumes.at(0).entries) {
        if (!e.folder || e.deleted || !e.parentPath().empty()) continue;
        ++rootFolders;
        EXPECT_TRUE(names.contains(QString::fromStdString(e.name()))) << e.path;
    }
    EXPECT_EQ(rootFolders, 3);
    EXPECT_TRUE(names.contains("KVR_Miscellaneous"));
    // The root's files are listed after the scan; the picture shows them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->results()->populateRunning(); }, 10000));
    saveScreenshot(screen.get(), "results.png");

    // Save buttons announce themselves; their work is done elsewhere.
    QSignalSpy saveData(screen.get(), &CBasicSearch::saveDataRequested);
    QTest::mouseClick(screen->saveDataButton(), Qt::LeftButton);
    EXPECT_EQ(saveData.count(), 1);

    // The drive list cannot be rebuilt under results.
    prompt.forget();
    screen->refreshDriveList();
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{app::msg::NoRefresh});
}

TEST_F(BasicScreenTest, BackAndStopDuringAScan) {
    ScanGate gate;
    startGatedScan(gate);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->sectorLabel()->text() == "41984"; }, 3000));
    EXPECT_TRUE(screen->stopButton()->isVisible());
    EXPECT_FALSE(screen->scanNowButton()->isVisible());
    saveScreenshot(screen.get(), "scan_in_progress.png");

    // Back: the scan-running text, and the scan goes on.
    prompt.forget();
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{app::msg::ScanRunning});
    EXPECT_TRUE(screen->scanRunning());
    EXPECT_EQ(screen->state(), ScreenState::Scanning);

    // A click in the drive tree during the scan selects nothing.
    select(diskItem());
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel()->tree()->selectedDriveItem() == storage::kNoDriveItem; }, 2000));
    EXPECT_EQ(panel()->selectionKind(), "part");  // the scan's selection stays as it was

    // Stop answered No: nothing changes.
    prompt.forget();
    prompt.answerNext(PromptAnswer::No);
    QTest::mouseClick(screen->stopButton(), Qt::LeftButton);
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{app::msg::AskStop});
    EXPECT_EQ(prompt.asked()[0].defaultAnswer, PromptAnswer::No);
    EXPECT_FALSE(screen->scanStopRequested());
    EXPECT_TRUE(screen->scanRunning());

    // Yes: the scan ends, what it found is arranged, the text says "stopped".
    prompt.forget();
    prompt.answerNext(PromptAnswer::Yes);
    QTest::mouseClick(screen->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state() == ScreenState::Results; }, 10000));
    ASSERT_EQ(prompt.texts().size(), 2u);
    // It names the sector the sweep had reached, before the volume's end.
    EXPECT_EQ(prompt.texts()[1].rfind("Recovery is stopped at sector ", 0), 0u) << prompt.texts()[1];
    EXPECT_NE(prompt.texts()[1].find(" of 81920 in Basic Search Mode"), std::string::npos) << prompt.texts()[1];
    EXPECT_EQ(screen->pleaseWaitWindow(), nullptr);
    EXPECT_TRUE(screen->isEnabled());
    // The first folder is being listed; Back waits for that too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->results()->populateRunning(); }, 5000));

    // Back with results asks about the log; Cancel keeps the results.
    prompt.forget();
    prompt.answerNext(PromptAnswer::Cancel);
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{app::msg::AskSaveLog});
    EXPECT_EQ(prompt.asked()[0].buttons, app::PromptButtons::YesNoCancel);
    EXPECT_EQ(screen->state(), ScreenState::Results);
    screen->results()->resultsTree()->flushNotices();
    EXPECT_GT(screen->results()->resultsTree()->topLevelItemCount(), 0);

    // No: back to drive selection with the root selected.
    prompt.answerNext(PromptAnswer::No);
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    EXPECT_EQ(screen->state(), ScreenState::DriveSelection);
    EXPECT_EQ(screen->scanCount(), 0u);
    EXPECT_TRUE(screen->searchState().records.tree.empty());
    EXPECT_EQ(panel()->tree()->selectedDriveItem(), driveTree().root());
    EXPECT_EQ(screen->statusLine()->text().toStdString(), app::driveSelectionHint(true));
    EXPECT_TRUE(screen->scanNowButton()->isVisible());
}

// Half-way through the sweep the bar reads the percent at once; the time
// left only once the scan has run long enough to estimate it.
TEST_F(BasicScreenTest, TheBarShowsThePercentThenTheTimeLeft) {
    auto now = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{} +
                                                                       std::chrono::hours(1));
    screen->setProgressClock([now] { return *now; });
    ScanGate gate;
    startGatedScan(gate);
    QProgressBar* bar = screen->progressBar();
    EXPECT_TRUE(bar->isTextVisible());
    // Sector 41984, half of the sweep's 2048 to 81920.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->text() == "50%"; }, 3000)) << bar->text().toStdString();
    *now += std::chrono::seconds(3);
    QTest::qWait(2 * SearchScreenFrame::kProgressTimerMs);
    EXPECT_EQ(bar->text(), "50%");  // three seconds are too few to go on
    *now += std::chrono::seconds(237);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->text() == "50%, about 4 min left"; }, 3000))
        << bar->text().toStdString();

    gate.open = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state() == ScreenState::Results; }, 20000));
    EXPECT_FALSE(bar->isVisible());  // the bar goes with the scan
}

TEST_F(BasicScreenTest, FoldersFoundSoFarAppearWhileTheScanRuns) {
    // The sweep has found one folder of the root and goes on for a long time.
    std::atomic<bool> holding{false};
    screen->setScanRunner([&holding](storage::SectorReader&, search::BasicSearchState& state) {
        results::DirRecord dcim;
        dcim.Name = "DCIM";
        dcim.self = 5;
        dcim.parent = 0;
        results::addDirRecord(state.records.folders, dcim);
        state.progress.folderCount = 1;
        holding = true;
        while (!state.progress.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return true;
    });
    screen->setTreeRefreshInterval(20);
    select(partitionItem());
    QTest::mouseClick(screen->scanNowButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return holding.load(); }, 5000));

    ResultsTreeView* tree = screen->results()->resultsTree();
    const auto dcimShown = [&] {
        tree->flushNotices();
        QTreeWidgetItem* root = tree->topLevelItemCount() ? tree->topLevelItem(0) : nullptr;
        return root && root->text(0) == "Root" && root->childCount() == 1 && root->child(0)->text(0) == "DCIM";
    };
    EXPECT_TRUE(QTest::qWaitFor(dcimShown, 5000));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return screen->statusLine()->text() == "Folder Entries: 1, File Entries: 0"; }, 3000));
    EXPECT_TRUE(screen->scanRunning());
    EXPECT_EQ(screen->state(), ScreenState::Scanning);
}

TEST_F(BasicScreenTest, ClosingWithUnsavedResultsAsksThreeWays) {
    select(partitionItem());
    QTest::mouseClick(screen->scanNowButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state() == ScreenState::Results; }, 20000));
    QSignalSpy exit(screen.get(), &SearchScreenFrame::exitRequested);

    prompt.forget();
    prompt.answerNext(PromptAnswer::Cancel);  // "Do not Exit"
    EXPECT_FALSE(screen->close());
    ASSERT_EQ(prompt.asked().size(), 1u);
    EXPECT_EQ(prompt.asked()[0].caption, "Confirm");
    EXPECT_EQ(prompt.asked()[0].buttonTexts[2], "Do not Exit");
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(screen->state(), ScreenState::Results);
    EXPECT_EQ(exit.count(), 0);

    // Saving is not there yet: the results stay and the user is told.
    prompt.forget();
    prompt.answerNext(PromptAnswer::Yes);  // "Save before Exit"
    EXPECT_FALSE(screen->close());
    EXPECT_EQ(prompt.asked().size(), 2u);
    EXPECT_EQ(exit.count(), 0);

    prompt.forget();
    prompt.answerNext(PromptAnswer::No);  // "Exit without Saving"
    EXPECT_TRUE(screen->close());
    EXPECT_EQ(exit.count(), 1);
}

TEST_F(BasicScreenTest, ClosingWithoutResultsAsksToExitAndBackClosesTheScreen) {
    QSignalSpy exit(screen.get(), &SearchScreenFrame::exitRequested);
    prompt.answerNext(PromptAnswer::No);
    EXPECT_FALSE(screen->close());
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"Do you want to exit from Salvage Data Recovery?"});
    EXPECT_EQ(exit.count(), 0);
    // Escape does not close the screen either.
    QTest::keyClick(screen.get(), Qt::Key_Escape);
    EXPECT_TRUE(screen->isVisible());

    QWidget mainWindow;
    mainWindow.setEnabled(false);
    screen->setMainWindow(&mainWindow);
    context->currentMode = SearchMode::Basic;
    QSignalSpy closed(screen.get(), &SearchScreenFrame::screenClosed);
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(screen->isVisible());
    EXPECT_EQ(context->currentMode.load(), SearchMode::None);
    EXPECT_TRUE(mainWindow.isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
}

TEST_F(BasicScreenTest, AttachingAnImageListsItAsTheNextDisk) {
    QSignalSpy listed(screen.get(), &CBasicSearch::drivesListed);
    ASSERT_TRUE(panel()->attachImage(test::fixturePath("fat16.img")));
    ASSERT_TRUE(listed.wait(5000));
    EXPECT_EQ(driveTree().children(driveTree().physicalDrives()).size(), 2u);
    EXPECT_NE(driveTree().findDiskItem(1, driveTree().physicalDrives()), storage::kNoDriveItem);
    EXPECT_NE(panel()->tree()->widgetItem(driveTree().findDiskItem(1, driveTree().physicalDrives())), nullptr);
    EXPECT_EQ(screen->pleaseWaitWindow(), nullptr);
    EXPECT_TRUE(screen->isEnabled());
    // The first folder is being listed; Back waits for that too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->results()->populateRunning(); }, 5000));

    prompt.forget();
    EXPECT_FALSE(panel()->attachImage("/nonexistent/card.img"));
    ASSERT_EQ(prompt.asked().size(), 1u);
    EXPECT_NE(prompt.texts()[0].find("Could not attach the disk image /nonexistent/card.img"), std::string::npos);
}

}  // namespace
}  // namespace salvage::gui

namespace salvage::gui {
namespace {

// Runs `step` on the no-drive window as soon as the screen shows it.
void whenNoDeviceWindowShows(CBasicSearch* screen, std::function<void(NoDeviceWindow*)> step) {
    auto* timer = new QTimer(screen);
    QObject::connect(timer, &QTimer::timeout, screen, [screen, timer, step] {
        if (NoDeviceWindow* window = screen->noDeviceWindow(); window && window->isVisible()) {
            timer->stop();
            step(window);
        }
    });
    timer->start(10);
}

TEST(BasicScreenWithoutDrives, CancelOnTheNoDriveWindowClosesTheScreen) {
    auto context = contextWithImage("");
    app::ScriptedPrompt prompt;
    CBasicSearch screen(*context, prompt);
    QSignalSpy closed(&screen, &SearchScreenFrame::screenClosed);
    whenNoDeviceWindowShows(&screen, [](NoDeviceWindow* window) { window->cancelButton()->click(); });
    screen.initialise();
    screen.show();
    ASSERT_TRUE(closed.count() > 0 || closed.wait(5000));
    EXPECT_FALSE(screen.isVisible());
    EXPECT_EQ(screen.noDeviceWindow(), nullptr);
}

TEST(BasicScreenWithoutDrives, AnImageAttachedThereSelectsItsFirstPartition) {
    auto context = contextWithImage("");
    app::ScriptedPrompt prompt;
    CBasicSearch screen(*context, prompt);
    QSignalSpy closed(&screen, &SearchScreenFrame::screenClosed);
    bool shown = false;
    whenNoDeviceWindowShows(&screen, [&shown](NoDeviceWindow* window) {
        shown = true;
        window->setImageChooser([](QWidget*) { return std::optional<std::string>(test::fixturePath("fat32.img")); });
        window->attachButton()->click();
    });
    screen.initialise();
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown && !screen.noDeviceWindow(); }, 5000));
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(screen.isVisible());
    EXPECT_EQ(screen.drivePanel()->selectionKind(), "part");
    EXPECT_TRUE(screen.drivePanel()->detailsShown());
    context->reader.closeDevice();
}

TEST(BasicScreenMessages, AnEmptyImageIsCalledEmpty) {
    // A 0-byte image has no sectors at all: the message must not send the
    // user looking at a sector range.
    test::TempDir dir;
    test::writeFile(dir.file("empty.img"), {});
    auto context = contextWithImage("");
    ASSERT_EQ(context->registry->attachImage(dir.file("empty.img")), 0);
    app::ScriptedPrompt prompt;
    CBasicSearch screen(*context, prompt);
    QSignalSpy listed(&screen, &CBasicSearch::drivesListed);
    screen.initialise();
    screen.show();
    ASSERT_TRUE(listed.count() > 0 || listed.wait(5000));
    const storage::DriveTree& tree = screen.drivePanel()->driveState().tree;
    screen.drivePanel()->tree()->selectDriveItem(tree.findDiskItem(0, tree.physicalDrives()));
    prompt.forget();
    QTest::mouseClick(screen.scanNowButton(), Qt::LeftButton);
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{app::msg::DriveEmpty});
    EXPECT_EQ(screen.state(), ScreenState::DriveSelection);
    context->reader.closeDevice();
}

}  // namespace
}  // namespace salvage::gui
