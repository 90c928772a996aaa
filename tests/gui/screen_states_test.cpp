// Which commands a search screen offers in each of its states, and a stop
// question that the end of the scan has answered.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "app/app_context.h"
#include "app/messages.h"
#include "app/prompt.h"
#include "gui/basic/basic_search_screen.h"
#include "gui/basic_screen.h"
#include "gui/drives/drive_selection_panel.h"
#include "gui/drives/drive_tree_widget.h"
#include "gui/qt_prompt.h"
#include "gui/results/results_panel.h"
#include "gui/scanlog/scan_log_commands.h"
#include "support/test_support.h"

namespace salvage::gui {
namespace {

using app::PromptAnswer;
using app::ScreenState;
using Buttons = std::set<std::string>;

// Holds the scan at its start until opened.
struct Gate {
    std::atomic<bool> open{false};
    std::atomic<bool> entered{false};
    CBasicSearch::ScanRunner runner() {
        return [this](storage::SectorReader& reader, search::BasicSearchState& state) {
            entered = true;
            while (!open && !state.progress.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return search::runBasicScan(reader, state);
        };
    }
};

struct ScreenStatesTest : ::testing::Test {
    std::unique_ptr<app::AppContext> context = std::make_unique<app::AppContext>(
        app::defaultProfile(), std::make_unique<platform::DeviceRegistry>("/nonexistent", "/dev", false));
    salvage::test::TempDir dir;
    app::ScriptedPrompt scripted;
    std::unique_ptr<CBasicSearch> screen;

    void open(app::Prompt& prompt) {
        Error error;
        ASSERT_GE(context->registry->attachImage(salvage::test::fixturePath("fat32.img"), &error), 0) << error;
        ASSERT_NO_FATAL_FAILURE(openBasicScreen(screen, *context, prompt));
    }
    void TearDown() override {
        screen.reset();
        context->reader.closeDevice();
    }

    // The buttons a user can press now.
    Buttons usable() const {
        Buttons names;
        for (QPushButton* b :
             {screen->scanNowButton(), screen->refreshButton(), screen->loadLogButton(), screen->saveDataButton(),
              screen->saveLogButton(), screen->backButton(), screen->stopButton()})
            if (b->isVisible() && b->isEnabled()) names.insert(b->text().toStdString());
        return names;
    }
    void selectPartition() {
        storage::DriveTree& tree = screen->drivePanel()->driveState().tree;
        const auto disk = tree.findDiskItem(0, tree.physicalDrives());
        screen->drivePanel()->tree()->selectDriveItem(tree.children(disk).front());
    }
    void waitForResults() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state() == ScreenState::Results; }, 20000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->results()->populateRunning(); }, 10000));
    }
};

const Buttons kDriveSelection = {"Back", "Refresh Drive List", "Scan Now", "Load Log"};
const Buttons kScanning = {"Back", "Stop"};
const Buttons kResults = {"Back", "Save Data", "Save Log"};

TEST_F(ScreenStatesTest, EachStateOffersWhatWorksInIt) {
    open(scripted);
    EXPECT_EQ(usable(), kDriveSelection);

    Gate gate;
    screen->setScanRunner(gate.runner());
    selectPartition();
    QTest::mouseClick(screen->scanNowButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.entered.load(); }, 5000));
    EXPECT_EQ(usable(), kScanning);
    gate.open = true;
    waitForResults();
    EXPECT_EQ(usable(), kResults);  // no Load Log that could only refuse

    // Save the log, go back, load it: results again, and Back from a loaded
    // log brings every drive-selection command back.
    const std::string log = dir.file("scan.kvl");
    screen->logCommands()->setSaveChooser([&](QWidget*, const QString&, const QString&) { return log; });
    screen->logCommands()->setOpenChooser([&](QWidget*, const QString&) { return log; });
    QTest::mouseClick(screen->saveLogButton(), Qt::LeftButton);
    ASSERT_TRUE(screen->logCommands()->savedToLog());
    scripted.answerNext(PromptAnswer::No);
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    ASSERT_EQ(screen->state(), ScreenState::DriveSelection);
    EXPECT_EQ(usable(), kDriveSelection);

    QSignalSpy loaded(screen->logCommands(), &ScanLogCommands::loadFinished);
    QTest::mouseClick(screen->loadLogButton(), Qt::LeftButton);
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000));
    ASSERT_TRUE(loaded.at(0).at(0).toBool());
    waitForResults();
    EXPECT_EQ(usable(), kResults);

    scripted.forget();
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    ASSERT_EQ(screen->state(), ScreenState::DriveSelection);
    EXPECT_EQ(usable(), kDriveSelection);
    EXPECT_TRUE(scripted.asked().empty());  // a loaded log is not offered for saving again
}

TEST_F(ScreenStatesTest, TheStopQuestionClosesWhenTheScanEndsFirst) {
    QtPrompt boxes;
    open(boxes);
    boxes.setParent(screen.get());
    Gate gate;
    screen->setScanRunner(gate.runner());
    selectPartition();
    QTest::mouseClick(screen->scanNowButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.entered.load(); }, 5000));

    // Plays the user: the question is left open while the scan ends; the
    // completion message is read and closed.
    std::vector<std::string> seen;
    bool questionStillShown = true;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        const std::string text = box->text().toStdString();
        if (!seen.empty() && seen.back() == text) return;
        seen.push_back(text);
        if (text == app::msg::AskStop) {
            if (!gate.open) {
                gate.open = true;  // the scan runs to its end under the open question
                return;
            }
            // Still there once the completion message was read: answered No
            // here, so that the test fails instead of waiting for ever.
            box->button(QMessageBox::No)->click();
            return;
        }
        questionStillShown = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* other = qobject_cast<QMessageBox*>(w);
                other && other != box && other->isVisible() && other->text().toStdString() == app::msg::AskStop)
                questionStillShown = true;
        box->button(QMessageBox::Ok)->click();
    });
    user.start();
    QTest::mouseClick(screen->stopButton(), Qt::LeftButton);  // returns when every box has closed
    user.stop();

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], app::msg::AskStop);
    EXPECT_EQ(seen[1], app::completionText(SearchMode::Basic, true, false));
    EXPECT_FALSE(questionStillShown);
    EXPECT_FALSE(screen->scanStopRequested());
    EXPECT_EQ(screen->state(), ScreenState::Results);
    EXPECT_EQ(usable(), kResults);
}

}  // namespace
}  // namespace salvage::gui
