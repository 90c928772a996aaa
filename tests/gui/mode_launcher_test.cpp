/*
 * Takes the mode launcher through opening and leaving the search screens, on a registry that holds
 * the FAT32 fixture image. A command sets the current mode and calls runMode; the launcher
 * prepares the screen in the background of the event loop and emits screenShown, and Back emits
 * screenClosed, brings the main window back and resets the mode to None. Leaving the program from
 * a screen runs the exit handler instead. The tests also step the loading window's bar by hand and
 * open a saved scanning log without a new scan.
 */
#include "gui/frame/mode_launcher.h"

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/app_context.h"
#include "app/basic_scan_log.h"
#include "app/drive_details.h"
#include "app/mode_layout.h"
#include "app/prompt.h"
#include "app/scan_log_commands.h"
#include "gui/basic/basic_search_screen.h"
#include "gui/frame/loading_window.h"
#include "gui/photo/raw_search_screen.h"
#include "gui/results/results_panel.h"
#include "gui/scanlog/pending_log.h"
#include "gui/signature/sig_duplicate_screen.h"
#include "scanlog/scan_log_writer.h"
#include "search/basic/basic_selection.h"
#include "support/manifest.h"
#include "support/test_support.h"

namespace salvage::gui {
namespace {

// The launcher is held by pointer because it can be built only once the image is attached and the
// main window is on screen. The context, prompt and window it refers to are declared before it.
struct LauncherTest : ::testing::Test {
    app::AppContext context{app::defaultProfile(),
                            std::make_unique<platform::DeviceRegistry>("/nonexistent", "/dev", false)};
    app::ScriptedPrompt prompt;
    QWidget mainWindow;
    std::unique_ptr<ModeLauncher> launcher;
    // Counts the runs of the exit handler, which here takes the place of ending the program.
    int exits = 0;

    void SetUp() override {
        Error error;
        // A negative result means the image was not attached. A fatal failure in SetUp keeps the
        // test body from running, so no test meets a null launcher.
        ASSERT_GE(context.registry->attachImage(test::fixturePath("fat32.img"), &error), 0) << error;
        mainWindow.resize(400, 300);
        mainWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
        launcher = std::make_unique<ModeLauncher>(context, prompt, mainWindow);
        launcher->setExitHandler([this] { ++exits; });
    }
    void TearDown() override {
        // The launcher works with the context, so it goes before the context's reader lets go of
        // the device.
        launcher.reset();
        context.reader.closeDevice();
    }

    // The main window sets the mode before its command reaches the launcher.
    void command(SearchMode mode) {
        // The order matters: runMode is called with the mode already stored, and the launcher
        // resets the stored value when it refuses or closes a screen.
        context.currentMode = mode;
        launcher->runMode(mode);
    }
};

TEST_F(LauncherTest, BasicScreenOpensAfterItsDrivesAndBackReturnsToTheMainWindow) {
    QSignalSpy shown(launcher.get(), &ModeLauncher::screenShown);
    command(SearchMode::Basic);
    // The screen counts as open from the command on, before it is visible; this is what blocks a
    // second command.
    ASSERT_TRUE(launcher->screenOpen());

    // A second command while the screen is being prepared does nothing.
    command(SearchMode::Deep);
    // command() has just stored Deep, so finding Basic here shows that the launcher put the mode
    // of its own screen back.
    EXPECT_EQ(context.currentMode.load(), SearchMode::Basic);
    EXPECT_TRUE(prompt.asked().empty());

    // wait() returns true only for a signal that arrives after the call, so an emission that
    // already happened is checked first.
    ASSERT_TRUE(shown.count() > 0 || shown.wait(5000));
    EXPECT_EQ(launcher->loadingWindow(), nullptr);
    CBasicSearch* screen = launcher->basicScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(screen->isModal());
    EXPECT_FALSE(mainWindow.isVisible());
    EXPECT_FALSE(mainWindow.isEnabled());

    QSignalSpy closed(launcher.get(), &ModeLauncher::screenClosed);
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    // Nothing waits between the click and this count, so the screen must be closed by the time the
    // click returns.
    ASSERT_EQ(closed.count(), 1);
    EXPECT_FALSE(launcher->screenOpen());
    EXPECT_TRUE(mainWindow.isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_EQ(context.currentMode.load(), SearchMode::None);

    // The next command opens a fresh screen.
    command(SearchMode::Basic);
    EXPECT_TRUE(launcher->screenOpen());
    // The spy still holds the first emission, so this waits for a new one and does not look at the
    // count.
    ASSERT_TRUE(shown.wait(5000));
}

// Photo, Video and the signature mode open their carving screens the way
// Basic does; Back from their first page returns to the main window.
TEST_F(LauncherTest, CarvingModesOpenTheirScreensAfterTheirDrives) {
    // Changed after SetUp has built the launcher; the third case expects this label as the name of
    // its mode.
    context.profile.signatureModeLabel = "Raw";
    struct Case {
        SearchMode mode;
        const char* modeName;
    } cases[] = {{SearchMode::Photo, "Photo"}, {SearchMode::Video, "Video"}, {SearchMode::Signature, "Raw"}};
    for (const Case& c : cases) {
        QSignalSpy shown(launcher.get(), &ModeLauncher::screenShown);
        command(c.mode);
        ASSERT_TRUE(launcher->screenOpen()) << c.modeName;
        ASSERT_TRUE(shown.count() > 0 || shown.wait(5000)) << c.modeName;
        // The two accessors return different pointer types, so one side is cast to the common
        // base. Video and Signature both come through signatureScreen() and are told apart by
        // modeName().
        CarveScreen* screen = c.mode == SearchMode::Photo ? static_cast<CarveScreen*>(launcher->photoScreen())
                                                          : launcher->signatureScreen();
        ASSERT_NE(screen, nullptr) << c.modeName;
        EXPECT_EQ(screen->modeName(), c.modeName);
        EXPECT_TRUE(screen->isVisible());
        EXPECT_FALSE(mainWindow.isVisible());
        EXPECT_EQ(context.currentMode.load(), c.mode);

        QSignalSpy closed(launcher.get(), &ModeLauncher::screenClosed);
        // The screen has to be left before the next pass, because a command is ignored while one
        // is open.
        QTest::mouseClick(screen->backButton(), Qt::LeftButton);
        ASSERT_EQ(closed.count(), 1);
        EXPECT_FALSE(launcher->screenOpen());
        EXPECT_TRUE(mainWindow.isVisible());
        EXPECT_EQ(context.currentMode.load(), SearchMode::None);
    }
    EXPECT_TRUE(prompt.asked().empty()) << ::testing::PrintToString(prompt.texts());
}

// A mode number without a screen is refused with its message.
TEST_F(LauncherTest, AModeWithoutAScreenSaysItIsNotAvailable) {
    // The cast makes a value that belongs to no mode with a screen, which reaches the launcher's
    // refusal.
    const auto unknown = static_cast<SearchMode>(9);
    command(unknown);
    EXPECT_FALSE(launcher->screenOpen());
    ASSERT_EQ(prompt.asked().size(), 1u);
    EXPECT_EQ(prompt.texts()[0], modeNotAvailableText(unknown, context.profile));
    // command() stored 9, so the refusal must also clear the mode, or the program would seem to be
    // in a mode without a screen.
    EXPECT_EQ(context.currentMode.load(), SearchMode::None);
    EXPECT_TRUE(mainWindow.isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
    const std::string name = app::searchModeName(SearchMode::Signature, context.profile);
    // The check above compares the message with the output of the same function, so its wording is
    // tested here on its own.
    EXPECT_EQ(modeNotAvailableText(SearchMode::Signature, context.profile).rfind(name + " is not available", 0), 0u);
}

TEST_F(LauncherTest, LeavingTheProgramFromTheScreenRunsTheExitHandler) {
    QSignalSpy shown(launcher.get(), &ModeLauncher::screenShown);
    command(SearchMode::Basic);
    ASSERT_TRUE(shown.wait(5000));
    // Closing the screen, unlike Back, asks whether to leave the program; Yes is queued for that
    // question.
    prompt.answerNext(app::PromptAnswer::Yes);
    EXPECT_TRUE(launcher->basicScreen()->close());
    EXPECT_EQ(exits, 1);
    // The main window does not come back on the way out.
    EXPECT_FALSE(mainWindow.isVisible());
}

// The bar moves 2 a tick and wraps after 100, but the hundredth tick fills it for good, whatever
// it showed before.
TEST(LoadingWindow, BarStepsWrapsAndEndsFull) {
    LoadingWindow window;
    QProgressBar* bar = window.bar();
    window.tick();
    EXPECT_EQ(bar->value(), 2);
    // 49 more ticks make 50 in all, and 50 times 2 is 100.
    for (int i = 1; i < 50; ++i) window.tick();
    EXPECT_EQ(bar->value(), 100);
    window.tick();  // past 100: from 0 again
    EXPECT_EQ(bar->value(), 0);
    // Ticks 52 to 99. Counting from 0 at tick 51, tick 99 stands at 96, so the next one has to
    // jump to 100 and not step to 98.
    for (int i = 51; i < 99; ++i) window.tick();
    EXPECT_LT(bar->value(), 100);
    window.tick();  // the hundredth tick
    EXPECT_EQ(bar->value(), 100);
    for (int i = 0; i < 10; ++i) window.tick();
    EXPECT_EQ(bar->value(), 100);
}

// A scanning log named on the command line opens the Basic Search screen,
// which loads it: the results are on show without a scan.
TEST_F(LauncherTest, APendingLogOpensTheBasicScreenWithItsResults) {
    test::TempDir dir;
    const std::string log = (dir.path() / "from the card.KVL").string();
    {
        // The scan lives in a block of its own and is gone before the screen opens, so the results
        // seen later can come only from the log file.
        const test::Manifest manifest = test::loadManifest("fat32");
        const auto& volume = manifest.volumes.at(0);
        search::BasicSearchState scan;
        search::BasicSelection selection;
        selection.fileSystem = FileSystemKind::Fat32;
        selection.diskNumber = 0;
        selection.partitionStart = volume.startSector;
        // Start plus count is one past the last sector: a volume at 2048 with 79872 sectors would
        // end at 81920, its last sector being 81919.
        selection.partitionEnd = volume.startSector + volume.sectorCount;
        selection.diskSectors = manifest.sizeBytes / 512;
        selection.devicePath = storage::physicalDrivePath(0);
        context.currentMode = SearchMode::Basic;
        search::startBasicScan(scan, selection);
        ASSERT_TRUE(search::runBasicScan(context.reader, scan));
        const app::LogDriveLists drives = app::listLogDrives(context.reader, context.profile);
        const auto state = app::basicScanLogState(scan, drives, "Search Range : 2048 to 81919");
        ASSERT_TRUE(state.has_value());
        ASSERT_EQ(scanlog::saveScanLog(log, *state, scan.records).status, scanlog::SaveResult::Status::Saved);
        // The device is closed and the mode cleared so that the launcher starts from the same idle
        // state as in a fresh program.
        context.reader.closeDevice();
        context.currentMode = SearchMode::None;
    }

    // Takes the place of the path that start-up stores from the command line.
    context.pendingLogPath = log;
    QSignalSpy shown(launcher.get(), &ModeLauncher::screenShown);
    // The log decides the mode; the callback only passes it to the launcher, so command() is not
    // used here.
    EXPECT_EQ(openPendingLog(context, prompt, [this](SearchMode mode) { launcher->openForPendingLog(mode); }),
              PendingLogResult::ScreenOpened);
    ASSERT_TRUE(shown.count() > 0 || shown.wait(5000));
    CBasicSearch* screen = launcher->basicScreen();
    ASSERT_NE(screen, nullptr);
    // The screen appears before the log is loaded, so the test waits for the Results state and not
    // just for screenShown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state() == app::ScreenState::Results; }, 10000));
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{app::msg::LogLoadedBasic});
    EXPECT_FALSE(screen->searchState().records.tree.empty());
    EXPECT_EQ(context.currentMode.load(), SearchMode::Basic);
    // Filling the list goes on after the Results state is reached; it has to end before TearDown
    // takes the launcher and the device away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->results()->populateRunning(); }, 10000));
}

}  // namespace
}  // namespace salvage::gui
