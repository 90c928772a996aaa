/*
 * Tests that save a scan's results to a log file and load them back, driving ScanLogCommands with
 * a fake screen, a scripted prompt and choosers that return preset paths instead of opening
 * dialogs. Most tests first run a real Basic Search over a FAT32 disk image, save it, then load
 * the log on a second, fresh screen and compare trees, targets and shown messages. Loading ends
 * through a queued signal, so a helper waits for it before anything is checked. The last tests
 * cover the step before a screen exists, where the pending path in the shared context decides
 * which search screen is opened.
 */
#include "gui/scanlog/scan_log_commands.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/messages.h"
#include "app/mode_layout.h"
#include "app/scan_log_commands.h"
#include "app/scan_texts.h"
#include "gui/scanlog/pending_log.h"
#include "scanlog/archive_writer.h"
#include "scanlog/scan_log_writer.h"
#include "support/manifest.h"
#include "support/test_support.h"

namespace salvage::gui {
namespace {

using app::ScreenActivity;

// Attaches the images in the given order, and that order decides the disk numbers: {"fat32"} makes
// it disk 0, while {"fat16", "fat32"} makes it disk 1. An empty list gives a context with no
// images attached. EXPECT is used because ASSERT macros can't be used in a function that returns a
// value, so a failed attach is recorded and the test goes on.
std::unique_ptr<app::AppContext> contextWith(const std::vector<std::string>& images) {
    auto context = std::make_unique<app::AppContext>(
        app::defaultProfile(), std::make_unique<platform::DeviceRegistry>("/nonexistent", "/dev", false));
    for (const auto& image : images) {
        Error error;
        EXPECT_GE(context->registry->attachImage(test::fixturePath(image + ".img"), &error), 0) << error;
    }
    context->currentMode = SearchMode::Basic;
    return context;
}

// A search screen as the log commands see it.
class TestHost : public ScanLogHost {
public:
    // Set by hand in the tests. Nothing in this host updates it, so a test must put it in the
    // wanted state before calling saveLog() or loadLog().
    ScreenActivity activity;
    search::BasicSearchState state;
    QWidget window;
    // resultsShown and restored count the two ways a load attempt can end: a successful load gives
    // 1 and 0, a failed or cancelled one 0 and 1.
    int resultsShown = 0;
    int restored = 0;
    int rangeHidden = 0;
    int loadsStarted = 0;
    int pleaseWaitShown = 0;
    std::string description;

    ScreenActivity logActivity() const override { return activity; }
    search::BasicSearchState& logSearchState() override { return state; }
    QWidget* logWindow() override { return &window; }
    void showResultsFromLog(const std::string& scanDescription) override {
        ++resultsShown;
        description = scanDescription;
    }
    void hideRangeControls() override { ++rangeHidden; }
    void logLoadStarted() override { ++loadsStarted; }
    void restoreAfterLogLoad() override { ++restored; }
    // Counts the call and then still runs the base class version, so the default behaviour stays
    // part of the test.
    void showLogPleaseWait() override {
        ++pleaseWaitShown;
        ScanLogHost::showLogPleaseWait();
    }
};

// Every tree item in pre-order: depth, text and the folder's numbers.
using TreeLine = std::tuple<int, std::string, std::uint32_t, std::uint32_t, bool>;

// Adds the item before its children, so the list order together with the depth fixes the whole
// shape of the tree. An item without a folder node gets 0, 0 and false, and is then told apart by
// depth and text only.
void walk(const results::ResultsTree& tree, results::TreeItem item, int depth, std::vector<TreeLine>& out) {
    const auto node = tree.folderNode(item);
    out.emplace_back(depth, tree.text(item), node ? node->self : 0u, node ? node->parent : 0u,
                     node && node->deleted != 0);
    for (const auto child : tree.children(item)) walk(tree, child, depth + 1, out);
}

// Two trees compare equal only if their items also come in the same order, since the result is a
// plain list.
std::vector<TreeLine> treeLines(const results::ResultsTree& tree) {
    std::vector<TreeLine> out;
    for (const auto item : tree.rootItems()) walk(tree, item, 0, out);
    return out;
}

// GoogleTest builds a new fixture for each test, so the counters start at 0 and the temporary
// folder and context are not shared between tests.
class ScanLogCommandsTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::unique_ptr<app::AppContext> context = contextWith({"fat32"});
    app::ScriptedPrompt prompt;
    TestHost host;
    // The initialiser uses context, prompt and host, and members are built in declaration order,
    // so those three must stay declared above this one.
    std::unique_ptr<ScanLogCommands> commands = makeCommands(*context, host);
    int saveDialogs = 0;
    int openDialogs = 0;
    std::string savePath = dir.file("card.KVL");
    std::string openPath;

    // The choosers capture this and read savePath and openPath only when called. A test can
    // therefore change a path after the commands object is built, and building one in a member
    // initialiser is fine although the paths are declared later.
    std::unique_ptr<ScanLogCommands> makeCommands(app::AppContext& ctx, TestHost& h) {
        auto c = std::make_unique<ScanLogCommands>(ctx, prompt, h);
        c->setSaveChooser([this](QWidget*, const QString& filter, const QString& suffix) {
            ++saveDialogs;
            EXPECT_EQ(filter, "Scanning Log File (*.KVL)");
            EXPECT_EQ(suffix, "KVL");
            return savePath;
        });
        c->setOpenChooser([this](QWidget*, const QString& filter) {
            ++openDialogs;
            EXPECT_EQ(filter, "Scanning Log File (*.KVL)");
            return openPath;
        });
        return c;
    }

    // The commands object goes first, while the context, prompt and host it was built with still
    // exist. Only then is the reader's device closed.
    void TearDown() override {
        commands.reset();
        context->reader.closeDevice();
    }

    // A finished Basic Search of fat32.img's volume in `host`, on show.
    void scanFat32() {
        const test::Manifest manifest = test::loadManifest("fat32");
        const test::ManifestVolume& volume = manifest.volumes.at(0);
        search::BasicSelection sel;
        sel.fileSystem = FileSystemKind::Fat32;
        sel.diskNumber = 0;
        sel.partitionStart = volume.startSector;
        // The end is the sector just past the volume: a start of 2048 and a count of 1000 give
        // 3048, while the last sector inside is 3047.
        sel.partitionEnd = volume.startSector + volume.sectorCount;
        // Bytes to 512-byte sectors, so an image of 1048576 bytes counts 2048 sectors.
        sel.diskSectors = manifest.sizeBytes / 512;
        sel.devicePath = storage::physicalDrivePath(0);
        search::startBasicScan(host.state, sel);
        // A failing ASSERT leaves only this helper. The calling test carries on, so its own checks
        // may then fail as well.
        ASSERT_TRUE(search::runBasicScan(context->reader, host.state)) << host.state.message;
        // More than one item is required, otherwise the later tree comparisons would pass on trees
        // with next to nothing in them.
        ASSERT_GT(host.state.records.tree.itemCount(), 1u);
        // The scan above ran without a screen, so the activity of a screen showing finished
        // results is filled in by hand. Without it saveLog() would answer that there is nothing to
        // log.
        host.activity = {false, false, false, 1, false, true};
    }

    // Save Log from the scanned host; the log's path.
    std::string saveScannedLog() {
        // The prompt is emptied before returning, so callers can compare its texts with exactly
        // what their own steps produce.
        scanFat32();
        EXPECT_TRUE(commands->saveLog());
        EXPECT_EQ(prompt.texts(), std::vector<std::string>{app::msg::LogSaved});
        prompt.forget();
        return savePath;
    }

    // Load Log on a fresh screen of `ctx`, waiting for its end.
    bool loadOn(app::AppContext& ctx, TestHost& fresh, const std::string& path) {
        auto c = makeCommands(ctx, fresh);
        // The spy has to be connected before loadLog() starts the work, because it counts only
        // signals emitted after its creation.
        QSignalSpy finished(c.get(), &ScanLogCommands::loadFinished);
        // A load that is refused at once returns here without waiting for a signal. A load that
        // starts and then fails also gives false, but through the signal's argument below, so
        // callers must check the prompt and host to see what happened.
        if (!c->loadLog(path)) return false;
        // The load ends on its worker and reports through a queued signal:
        // just after loadLog() the worker may be done while the signal still
        // waits in the queue, so only the signal itself is awaited.
        EXPECT_TRUE(finished.count() == 1 || finished.wait(20000));
        EXPECT_FALSE(c->loadRunning());
        // The count is tested first, because after a timeout the spy is empty and at(0) would be
        // out of range.
        return finished.count() == 1 && finished.at(0).at(0).toBool();
    }
};

TEST_F(ScanLogCommandsTest, SaveLogIsRefusedWithoutResultsAndWhileScanning) {
    // The rows differ in one flag each: the first is set while a scan runs, the second while the
    // file list fills. Both give the same message.
    const struct {
        const char* name;
        ScreenActivity activity;
        const char* text;
    } cases[] = {
        {"no scan yet", {}, app::msg::NothingToLog},
        {"scan running", {true, false, false, 1, false, true}, app::msg::ScanRunningLog},
        {"file list filling", {false, true, false, 1, false, true}, app::msg::ScanRunningLog},
    };
    for (const auto& c : cases) {
        prompt.forget();
        host.activity = c.activity;
        EXPECT_FALSE(commands->saveLog()) << c.name;
        EXPECT_EQ(prompt.texts(), std::vector<std::string>{c.text}) << c.name;
    }
    // The refusal has to come before the save dialog, so no path is asked for and no file appears.
    EXPECT_EQ(saveDialogs, 0);
    EXPECT_FALSE(std::filesystem::exists(savePath));
}

TEST_F(ScanLogCommandsTest, SavedLogLoadsBackTheSameTreeOnAFreshScreen) {
    const std::string path = saveScannedLog();
    EXPECT_EQ(saveDialogs, 1);
    EXPECT_EQ(host.pleaseWaitShown, 1);
    // The window must be usable once saveLog() has returned, although the please-wait notice was
    // shown on the way.
    EXPECT_TRUE(host.window.isEnabled());
    EXPECT_TRUE(commands->savedToLog());
    ASSERT_GT(std::filesystem::file_size(path), 0u);

    TestHost fresh;
    ASSERT_TRUE(loadOn(*context, fresh, path));
    // The path was passed in directly, so the open chooser must not be asked.
    EXPECT_EQ(openDialogs, 0);
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{app::msg::LogLoadedBasic});
    EXPECT_EQ(fresh.resultsShown, 1);
    EXPECT_EQ(fresh.restored, 0);
    EXPECT_EQ(fresh.rangeHidden, 1);
    EXPECT_EQ(fresh.loadsStarted, 1);
    // The description handed to the screen is the text for the scanned sector range, rebuilt here
    // from the original target.
    EXPECT_EQ(fresh.description, app::searchRangeText(host.state.target.firstSector, host.state.target.endSector));

    EXPECT_EQ(treeLines(fresh.state.records.tree), treeLines(host.state.records.tree));
    const auto& a = host.state.target;
    const auto& b = fresh.state.target;
    EXPECT_EQ(b.fileSystem, a.fileSystem);
    EXPECT_EQ(b.firstSector, a.firstSector);
    EXPECT_EQ(b.endSector, a.endSector);
    EXPECT_EQ(b.devicePath, a.devicePath);
    EXPECT_EQ(fresh.state.workingParams.Cluster0Start, host.state.workingParams.Cluster0Start);
    EXPECT_EQ(fresh.state.workingParams.SPC, host.state.workingParams.SPC);
    EXPECT_TRUE(fresh.state.finished);
    // The path stays until the screen goes back to drive selection.
    EXPECT_EQ(context->pendingLogPath, path);
}

TEST_F(ScanLogCommandsTest, RenumberedDiskStillLoadsAndOtherDrivesDoNot) {
    const std::string path = saveScannedLog();

    // fat16.img now comes first, so the scanned image has become disk 1.
    auto renumbered = contextWith({"fat16", "fat32"});
    TestHost moved;
    ASSERT_TRUE(loadOn(*renumbered, moved, path));
    // The log was written when the image was disk 0. The loaded target must carry the number and
    // device path the disk has now, not the saved ones.
    EXPECT_EQ(moved.state.target.diskNumber, 1);
    EXPECT_EQ(moved.state.target.devicePath, storage::physicalDrivePath(1));
    EXPECT_EQ(treeLines(moved.state.records.tree), treeLines(host.state.records.tree));
    // TearDown() closes only the fixture's own context, so this second one is closed here.
    renumbered->reader.closeDevice();
    prompt.forget();

    // First a different disk in the same place, then no disk at all. Both must end in the same
    // message and leave the screen without results.
    for (const auto& images : {std::vector<std::string>{"fat16"}, std::vector<std::string>{}}) {
        auto other = contextWith(images);
        TestHost screen;
        EXPECT_FALSE(loadOn(*other, screen, path));
        EXPECT_EQ(prompt.texts(), std::vector<std::string>{app::msg::MediaMoved});
        EXPECT_EQ(screen.resultsShown, 0);
        EXPECT_EQ(screen.restored, 1);
        EXPECT_TRUE(screen.state.records.tree.empty());
        EXPECT_TRUE(other->pendingLogPath.empty());
        prompt.forget();
    }
}

TEST_F(ScanLogCommandsTest, BrokenLogsGiveTheInvalidLogMessage) {
    const std::string full = saveScannedLog();
    const std::vector<std::uint8_t> bytes = test::readFile(full);
    const std::string garbage = dir.file("garbage.KVL");
    test::writeFile(garbage, std::vector<std::uint8_t>(300, 0x41));
    // A real log cut in the middle of its folder tree.
    const std::string cut = dir.file("cut.KVL");
    // Keeps the first half, so 1001 bytes would leave 500. The start of the file is still genuine
    // and the failure comes only after reading has begun.
    test::writeFile(cut, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));

    for (const auto& path : {garbage, cut}) {
        TestHost fresh;
        EXPECT_FALSE(loadOn(*context, fresh, path)) << path;
        EXPECT_EQ(prompt.texts(), std::vector<std::string>{app::msg::InvalidLog}) << path;
        EXPECT_EQ(fresh.restored, 1) << path;
        // Nothing read before the failure may reach the screen's state: the tree stays empty and
        // the search is not marked finished.
        EXPECT_TRUE(fresh.state.records.tree.empty()) << path;
        EXPECT_FALSE(fresh.state.finished) << path;
        EXPECT_TRUE(context->pendingLogPath.empty()) << path;
        prompt.forget();
    }
}

TEST_F(ScanLogCommandsTest, LoadLogIsRefusedOnceTheScreenHoldsResults) {
    // Results on show block loading whether they came from a scan or from a log; the fifth flag
    // marks the latter. Saving, by contrast, is allowed with scanned results on show.
    const struct {
        const char* name;
        ScreenActivity activity;
        const char* text;
    } cases[] = {
        {"scan running", {true, false, false, 1, false, true}, app::msg::LoadLogScanRunning},
        {"results shown", {false, false, false, 1, false, true}, app::msg::LoadLogNotNow},
        {"results from a log", {false, false, false, 1, true, true}, app::msg::LoadLogNotNow},
    };
    for (const auto& c : cases) {
        prompt.forget();
        host.activity = c.activity;
        EXPECT_FALSE(commands->loadLog()) << c.name;
        EXPECT_EQ(prompt.texts(), std::vector<std::string>{c.text}) << c.name;
    }
    EXPECT_EQ(openDialogs, 0);
    // A refused load must leave the screen untouched, so the range controls are not hidden either.
    EXPECT_EQ(host.rangeHidden, 0);
}

TEST_F(ScanLogCommandsTest, LoadLogTakesThePendingPathElseAsks) {
    const std::string path = saveScannedLog();

    // Cancel in the dialog: nothing loaded, the screen as it was.
    TestHost cancelled;
    auto c = makeCommands(*context, cancelled);
    openPath.clear();
    EXPECT_FALSE(c->loadLog());
    EXPECT_EQ(openDialogs, 1);
    // Cancelling still calls restoreAfterLogLoad() once, although no file was read, and shows no
    // message.
    EXPECT_EQ(cancelled.restored, 1);
    EXPECT_TRUE(prompt.texts().empty());

    // A log handed over by the main window needs no dialog.
    context->pendingLogPath = path;
    TestHost pending;
    // An empty path makes loadLog() look for one itself: first the pending path, then the dialog.
    // The dialog count staying at 1 proves that the pending path was used.
    ASSERT_TRUE(loadOn(*context, pending, {}));
    EXPECT_EQ(openDialogs, 1);
    EXPECT_EQ(pending.resultsShown, 1);

    // The dialog's choice.
    context->pendingLogPath.clear();
    // The pending path had to be cleared first, because a successful load keeps it. Otherwise it
    // would be taken again and the dialog would not be asked.
    openPath = path;
    TestHost chosen;
    ASSERT_TRUE(loadOn(*context, chosen, {}));
    EXPECT_EQ(openDialogs, 2);
    EXPECT_EQ(chosen.resultsShown, 1);
}

TEST_F(ScanLogCommandsTest, FailedSavesReportFalseWithTheirReason) {
    scanFat32();

    savePath.clear();  // Cancel
    EXPECT_FALSE(commands->saveLog());
    EXPECT_TRUE(prompt.texts().empty());

    // The missing parent folder is not created for the user; the save ends with the cannot-create
    // message.
    savePath = dir.file("no such folder/card.KVL");
    EXPECT_FALSE(commands->saveLog());
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{app::msg::LogCannotCreate});
    prompt.forget();

    // A full disk: the write's own error text, never the success text.
    if (std::filesystem::exists("/dev/full")) {
        // This Linux device can be opened but fails every write with a no-space error, so the
        // failure comes after the file was opened. Systems without it skip the step.
        savePath = "/dev/full";
        EXPECT_FALSE(commands->saveLog());
        ASSERT_EQ(prompt.texts().size(), 1u);
        EXPECT_NE(prompt.texts()[0], app::msg::LogSaved);
        EXPECT_FALSE(prompt.texts()[0].empty());
        prompt.forget();
    }

    // A path the screen's check refuses is not created.
    savePath = dir.file("on-source.KVL");
    // A returned string means refusal and is shown to the user as it stands.
    commands->setPathCheck([](const std::string&) { return std::optional<std::string>("refused here"); });
    EXPECT_FALSE(commands->saveLog());
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"refused here"});
    EXPECT_FALSE(std::filesystem::exists(savePath));
    // None of the failed saves above may count as saved.
    EXPECT_FALSE(commands->savedToLog());
    EXPECT_TRUE(host.window.isEnabled());
}

TEST_F(ScanLogCommandsTest, SaveNeedsTheScannedDiskStillListed) {
    scanFat32();
    auto empty = contextWith({});
    // The host keeps its finished scan of disk 0, but the new commands object works with a context
    // that lists no disks. Only the missing disk can therefore stop the save.
    TestHost& scanned = host;
    auto c = makeCommands(*empty, scanned);
    EXPECT_FALSE(c->saveLog());
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{app::msg::LogDriveNotListed});
    EXPECT_FALSE(std::filesystem::exists(savePath));
}

// A log of `screen` with an empty tree, as a file.
std::string writeLogOfScreen(const test::TempDir& dir, const std::string& name, std::uint32_t screen) {
    scanlog::ScanLogState state;
    state.screen = screen;
    state.selectionKind = "Hard Disk";
    results::ScanRecords records;
    scanlog::MemorySink sink;
    scanlog::ArchiveWriter out(sink);
    scanlog::writeScanLog(out, state, records.tree, records.entries);
    // The flush has to come before sink.bytes is written to the file, so that nothing is left
    // behind in the writer.
    EXPECT_TRUE(out.flush());
    const std::string path = dir.file(name);
    test::writeFile(path, sink.bytes);
    return path;
}

TEST_F(ScanLogCommandsTest, OpenPendingLogPicksTheScreenFromTheHeader) {
    const std::string basic = saveScannedLog();
    const std::string deep = writeLogOfScreen(dir, "deep.KVL", scanlog::kDeepScreen);
    const std::string garbage = dir.file("garbage.KVL");
    test::writeFile(garbage, {0xFF, 0xFE, 0xFF, 0x02, 'x', 0, 'y', 0});

    const struct {
        const char* name;
        std::string path;
        PendingLogResult result;
        // The modes passed to the open callback, in order. An empty list means that no screen may
        // be opened.
        std::vector<SearchMode> opened;
        std::vector<std::string> texts;
        // The path survives only when a screen opens, because that screen's loadLog() takes it
        // from the context. In the other outcomes it must be cleared, so that a later load doesn't
        // pick up a bad file.
        bool pendingKept;
    } cases[] = {
        {"none", "", PendingLogResult::Nothing, {}, {}, false},
        {"basic log", basic, PendingLogResult::ScreenOpened, {SearchMode::Basic}, {}, true},
        {"deep log", deep, PendingLogResult::ScreenOpened, {SearchMode::Deep}, {}, true},
        {"broken log", garbage, PendingLogResult::Refused, {}, {app::msg::InvalidLog}, false},
        // At start-up the caller ends the program without a message.
        {"missing file", dir.file("gone.KVL"), PendingLogResult::CannotOpen, {}, {}, false},
    };
    for (const auto& c : cases) {
        prompt.forget();
        context->pendingLogPath = c.path;
        std::vector<SearchMode> opened;
        // The callback only records the mode. No search screen is built and no tree is loaded, so
        // this covers just the choice made from the header.
        EXPECT_EQ(openPendingLog(*context, prompt, [&](SearchMode mode) { opened.push_back(mode); }), c.result)
            << c.name;
        EXPECT_EQ(opened, c.opened) << c.name;
        EXPECT_EQ(prompt.texts(), c.texts) << c.name;
        EXPECT_EQ(context->pendingLogPath, c.pendingKept ? c.path : "") << c.name;
    }
}

TEST_F(ScanLogCommandsTest, MainWindowLoadLogChoosesAFileAndOpensItsScreen) {
    const std::string basic = saveScannedLog();
    QWidget mainWindow;
    std::vector<SearchMode> opened;
    auto open = [&](SearchMode mode) { opened.push_back(mode); };
    std::string chosen;
    int asked = 0;
    // Captures chosen by reference, so the same chooser returns a new path whenever the test
    // changes it. It starts out empty, which stands for a cancelled dialog.
    auto chooser = [&](QWidget* parent, const QString& filter) {
        ++asked;
        EXPECT_EQ(parent, &mainWindow);
        EXPECT_EQ(filter, "Scanning Log File (*.KVL)");
        return chosen;
    };

    EXPECT_EQ(loadLogFromMainWindow(*context, prompt, &mainWindow, open, chooser), PendingLogResult::Nothing);
    EXPECT_TRUE(opened.empty());

    chosen = basic;
    EXPECT_EQ(loadLogFromMainWindow(*context, prompt, &mainWindow, open, chooser), PendingLogResult::ScreenOpened);
    EXPECT_EQ(opened, std::vector<SearchMode>{SearchMode::Basic});
    EXPECT_EQ(context->pendingLogPath, basic);

    // A file that went away after it was chosen is reported, not a silent exit.
    chosen = dir.file("gone.KVL");
    EXPECT_EQ(loadLogFromMainWindow(*context, prompt, &mainWindow, open, chooser), PendingLogResult::CannotOpen);
    // The prompt was not emptied between the three calls, so a single text also proves that the
    // cancelled and the successful call showed nothing.
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{app::msg::LogCannotOpen});
    // The second call had left the path of the good log here. The failed one must clear it, not
    // fall back to it.
    EXPECT_TRUE(context->pendingLogPath.empty());
    // The chooser is asked on every call, even on the third, when a pending path was still set.
    EXPECT_EQ(asked, 3);
}

}  // namespace
}  // namespace salvage::gui
