// The Deep Search screen as a user meets it: the file system to look for and
// the range follow the drive tree; Scan Now refuses what cannot start; a
// sweep of a quick-formatted card brings back its old folders, which save
// byte for byte; a Deep scanning log comes back from the main window; Stop
// asks first; partitions found by the partition search are swept too.

#include "gui/deep/deep_search_screen.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "app/app_context.h"
#include "app/deep_scan_start.h"
#include "app/messages.h"
#include "app/mode_layout.h"
#include "app/prompt.h"
#include "app/scan_log_commands.h"
#include "app/unclaimed_carving.h"
#include "gui/basic_screen.h"
#include "gui/drives/drive_selection_panel.h"
#include "gui/drives/drive_tree_widget.h"
#include "gui/frame/mode_launcher.h"
#include "gui/recovered_files.h"
#include "gui/results/results_panel.h"
#include "gui/results/results_tree_view.h"
#include "gui/save/save_flow.h"
#include "gui/save/save_hooks.h"
#include "gui/save_dialog_driver.h"
#include "gui/scanlog/pending_log.h"
#include "gui/scanlog/scan_log_commands.h"
#include "gui/screenshot.h"
#include "gui/widgets/sector_range_fields.h"
#include "results/check_state.h"
#include "support/test_support.h"

namespace salvage::gui {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;
using test::DialogDriver;

// The manifest is read from the source tree, so the working directory of the test does not matter.
// A wrong name leaves the stream unopened, and json::parse then throws on the missing input, which
// fails the test instead of handing back an empty manifest.
json manifestJson(const std::string& name) {
    std::ifstream in(std::string(SALVAGE_SOURCE_DIR) + "/tests/fixtures/" + name + ".manifest.json");
    return json::parse(in);
}

// The folder names of the results tree, depth first, with their depth.
std::vector<std::string> treeOutline(const results::ResultsTree& tree) {
    std::vector<std::string> out;
    // The recursion needs a std::function, since a lambda held by auto cannot name itself. Two
    // spaces stand for one level: a root "A" with a child "B" gives "A" and then "  B". Comparing
    // two outlines therefore compares names, nesting and order at once.
    std::function<void(results::TreeItem, int)> walk = [&](results::TreeItem item, int depth) {
        out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + tree.text(item));
        for (results::TreeItem child : tree.children(item)) walk(child, depth + 1);
    };
    for (results::TreeItem root : tree.rootItems()) walk(root, 0);
    return out;
}

// Walks the tree depth first and returns the first item whose text equals the name exactly, so
// "DCIM" does not match "DCIM_3". If several folders share a name, the one met first wins. Without
// a match the result is kNoItem, which callers check before they use it.
results::TreeItem findFolder(const results::ResultsTree& tree, const std::string& name) {
    std::function<results::TreeItem(results::TreeItem)> walk = [&](results::TreeItem item) {
        if (tree.text(item) == name) return item;
        for (results::TreeItem child : tree.children(item))
            if (const results::TreeItem found = walk(child); found != results::kNoItem) return found;
        return results::kNoItem;
    };
    for (results::TreeItem root : tree.rootItems())
        if (const results::TreeItem found = walk(root); found != results::kNoItem) return found;
    return results::kNoItem;
}

// Each test gets its own context, scripted prompt and temporary folder. The screen works on the
// context and the prompt passed to openSearchScreen, so it is declared after them and would be
// destroyed before them even without the explicit reset in TearDown.
struct DeepScreenTest : ::testing::Test {
    salvage::test::TempDir dir;
    // The sysfs root given here is a path that should not exist, so the disks in the tree are the
    // images attached by the test and not the drives of the machine it runs on.
    std::unique_ptr<app::AppContext> context = std::make_unique<app::AppContext>(
        app::defaultProfile(), std::make_unique<platform::DeviceRegistry>("/nonexistent", "/dev", false));
    app::ScriptedPrompt prompt;
    std::unique_ptr<CDeepSearch> screen;

    // The images are attached before the screen opens, and their order decides the disk numbers:
    // the first becomes disk(0), the second disk(1). A failed ASSERT leaves just this function,
    // which is why callers wrap it in ASSERT_NO_FATAL_FAILURE; sweep and browseEveryFolder follow
    // the same rule.
    void open(std::initializer_list<const char*> images) {
        for (const char* image : images) {
            Error error;
            ASSERT_GE(context->registry->attachImage(salvage::test::fixturePath(image), &error), 0) << error;
        }
        ASSERT_NO_FATAL_FAILURE(openSearchScreen(screen, *context, prompt));
    }
    void TearDown() override {
        // The screen goes before the device is closed, because it reads through the context's
        // reader. Tests that open a second screen keep this same order.
        screen.reset();
        context->reader.closeDevice();
    }

    // The helpers from here on go through the current screen, so they need an opened one. A tree
    // reference or item taken from them must not be used after screen.reset().
    DriveSelectionPanel* panel() const { return screen->drivePanel(); }
    storage::DriveTree& driveTree() const { return panel()->driveState().tree; }
    storage::DriveItemId disk(int number) const {
        return driveTree().findDiskItem(number, driveTree().physicalDrives());
    }
    std::string chosenFileSystem() const { return screen->fileSystemList()->currentText().toStdString(); }
    // The order is start, end, minimum, maximum. The texts are compared as strings, so an empty
    // field or an unexpected format shows up as well as a wrong number.
    std::vector<std::string> rangeFields() const {
        SectorRangeFields* r = screen->rangeFields();
        std::vector<std::string> out;
        for (QLineEdit* e : {r->startEdit(), r->endEdit(), r->minEdit(), r->maxEdit()})
            out.push_back(e->text().toStdString());
        return out;
    }
    // QLineEdit::setText does not hold the text to the field's validator, so values a user might
    // be unable to type, such as an end before the start, still reach the checks behind Scan Now.
    void setRange(const char* start, const char* end) {
        screen->rangeFields()->startEdit()->setText(QString::fromUtf8(start));
        screen->rangeFields()->endEdit()->setText(QString::fromUtf8(end));
    }
    // Every folder of the results tree selected in turn, as a user browsing
    // it would: a folder's listing names its sub-folders.
    void browseEveryFolder() {
        const results::ResultsTree& tree = screen->searchState().records.tree;
        // A stack of folders still to visit, starting with a copy of the roots. Children are
        // fetched after their parent's listing has ended, because that listing is what names the
        // sub-folders.
        std::vector<results::TreeItem> pending = tree.rootItems();
        while (!pending.empty()) {
            const results::TreeItem item = pending.back();
            pending.pop_back();
            screen->results()->resultsTree()->selectTreeItem(item);
            // The listing runs on after the selection returns. Without this wait the next folder
            // would be selected while the previous one is still being filled in.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->results()->populateRunning(); }, 10000));
            for (results::TreeItem child : tree.children(item)) pending.push_back(child);
        }
    }
    // Scan Now on `item` as `fileSystem`, to the results.
    void sweep(storage::DriveItemId item, const char* fileSystem) {
        // The item has to be selected first: the selection itself sets the file system list and
        // the range, and would overwrite a file system chosen before it. The range stays as the
        // selection left it, so the sweep covers the whole item.
        panel()->tree()->selectDriveItem(item);
        screen->fileSystemList()->setCurrentText(QString::fromUtf8(fileSystem));
        QTest::mouseClick(screen->scanNowButton(), Qt::LeftButton);
        // When Scan Now refuses, the screen never gets to its results and the wait runs out. The
        // prompt texts in the failure message then show the reason.
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state() == app::ScreenState::Results; }, 60000))
            << ::testing::PrintToString(prompt.texts());
        // Reaching the results state is not taken as the end of the work. Callers read the tree
        // and click on right away, so the scan, a stop in progress and the first listing must all
        // be over before this returns.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->scanRunning() && !screen->stopping(); }, 20000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->results()->populateRunning(); }, 10000));
    }
};

TEST_F(DeepScreenTest, FileSystemListAndRangeFollowTheDriveTree) {
    ASSERT_NO_FATAL_FAILURE(open({"deep_fat32_reformat.img", "fat32.img"}));
    // The card image holds 41943040 bytes, which makes 81920 sectors of 512 bytes. As the end of a
    // range is exclusive, 81920 is also the end value expected for the whole disk.
    const std::uint64_t cardSectors = 41943040 / 512;
    EXPECT_FALSE(screen->rangeFields()->isVisible());

    // A disk without a partition: "Unknown", the whole disk.
    panel()->tree()->selectDriveItem(disk(0));
    EXPECT_EQ(chosenFileSystem(), "Unknown");
    EXPECT_TRUE(screen->rangeFields()->isVisible());
    const std::string all = std::to_string(cardSectors);
    EXPECT_EQ(rangeFields(), (std::vector<std::string>{"0", all, "0", all}));

    // A disk with a partition: the partition's type, from its first sector.
    panel()->tree()->selectDriveItem(disk(1));
    EXPECT_EQ(chosenFileSystem(), "FAT32");
    EXPECT_EQ(rangeFields().at(0), "2048");

    // A partition: its type and its own range on the disk's scale.
    const storage::DriveItemId partition = driveTree().children(disk(1)).front();
    panel()->tree()->selectDriveItem(partition);
    EXPECT_EQ(chosenFileSystem(), "FAT32");
    // The partition runs from sector 2048 to the end of the disk, so its end equals the maximum.
    // Minimum and maximum stay those of the disk, not of the partition.
    EXPECT_EQ(rangeFields(), (std::vector<std::string>{"2048", "81920", "0", "81920"}));

    // The root: no range to choose.
    panel()->tree()->selectDriveItem(driveTree().root());
    EXPECT_FALSE(screen->rangeFields()->isVisible());
    EXPECT_TRUE(test::saveScreenshot(screen.get(), "deep_drive_selection.png"));
}

TEST_F(DeepScreenTest, ScanNowRefusesWhatCannotStart) {
    ASSERT_NO_FATAL_FAILURE(open({"deep_fat32_reformat.img"}));
    const std::string all = std::to_string(41943040 / 512);
    // In each row one thing is wrong and one message is expected. 100 to 100 is refused like 500
    // to 100, since the end is exclusive and such a range holds no sector. In the last row all +
    // "0" appends a digit: the range 81920 to 819200 is in order, but it starts where the disk
    // ends and gets the same message.
    const struct {
        const char* name;
        bool selectDisk;
        const char* fileSystem;
        std::string start;
        std::string end;
        std::string message;
    } cases[] = {
        {"a group item", false, "FAT32", "0", all, app::msg::SelectDrive},
        {"no file system chosen", true, "Unknown", "0", all, app::msg::SelectFileSystemType},
        {"end before start", true, "FAT32", "500", "100", app::msg::EndBeforeStart},
        {"empty range", true, "FAT32", "100", "100", app::msg::EndBeforeStart},
        {"no start", true, "FAT32", "", all, app::msg::EnterStartSector},
        {"start beyond the disk", true, "FAT32", all, all + "0", app::msg::EndBeforeStart},
    };
    for (const auto& c : cases) {
        // The prompt gathers texts over its lifetime. Forgetting them here makes the comparison
        // below prove that this case gave exactly one message and no second one.
        prompt.forget();
        panel()->tree()->selectDriveItem(c.selectDisk ? disk(0) : driveTree().physicalDrives());
        screen->fileSystemList()->setCurrentText(QString::fromUtf8(c.fileSystem));
        // The range is written after the selection, which fills the fields with the item's own
        // values. The group item is no disk, so its row leaves the range alone.
        if (c.selectDisk) setRange(c.start.c_str(), c.end.c_str());
        QTest::mouseClick(screen->scanNowButton(), Qt::LeftButton);
        EXPECT_EQ(prompt.texts(), std::vector<std::string>{c.message}) << c.name;
        EXPECT_FALSE(screen->scanRunning()) << c.name;
        EXPECT_EQ(screen->state(), app::ScreenState::DriveSelection) << c.name;
        // The screen is the same for all rows, so a count of zero also shows that no earlier row
        // started a scan.
        EXPECT_EQ(screen->scanCount(), 0u) << c.name;
    }
}

TEST_F(DeepScreenTest, AReformattedCardGivesBackItsOldFoldersAndTheirFiles) {
    ASSERT_NO_FATAL_FAILURE(open({"deep_fat32_reformat.img"}));
    ASSERT_NO_FATAL_FAILURE(sweep(disk(0), "FAT32"));
    EXPECT_EQ(screen->scanDescription(), driveTree().text(disk(0)) + " as FAT32");
    EXPECT_EQ(screen->searchState().target.firstSector, 0u);
    EXPECT_EQ(screen->searchState().target.endSector, 41943040u / 512);
    EXPECT_TRUE(test::saveScreenshot(screen.get(), "deep_results.png"));

    // The old folders below the top level carry their names again.
    ASSERT_NO_FATAL_FAILURE(browseEveryFolder());
    const json volume = manifestJson("deep_fat32_reformat")["volumes"][0];
    const results::ResultsTree& tree = screen->searchState().records.tree;
    for (const auto& e : volume["oldEntries"]) {
        const std::string path = e["path"];
        // Searching for a slash from index 1 skips the leading one. "/Documents" has no other and
        // is passed over as a top-level folder; "/Documents/Letters" has one at index 10 and is
        // checked. Folders marked as not surviving cannot be expected back.
        if (e["type"] != "folder" || !e["survives"].get<bool>() || path.find('/', 1) == std::string::npos) continue;
        // The part after the last slash is looked up, so "/Documents/Letters" becomes "Letters".
        // The folder may stand anywhere in the tree; its place is not compared.
        EXPECT_NE(findFolder(tree, path.substr(path.rfind('/') + 1)), results::kNoItem) << path;
    }

    // Ticked and saved, an old folder's files come back byte for byte.
    const results::TreeItem letters = findFolder(tree, "Letters");
    ASSERT_NE(letters, results::kNoItem);
    results::toggleCheck(screen->searchState().records.tree, letters);
    const fsys::path destination = dir.path() / "recovered";
    // The hooks stand in for the desktop: the first answers with the destination path, the second
    // reports success without opening anything, so the save can run unattended.
    screen->saveFlow()->setHooks(
        SaveHooks{[&](QWidget*, const QString&) { return QString::fromStdString(destination.string()); },
                  [](const std::string&) {
                      return platform::ShellOpenResult{true, {}};
                  }});
    // The steps are queued before the click that leads to the dialogs, in the order in which these
    // appear. A dialog without a matching step would be left without an answer.
    DialogDriver driver;
    driver.then("saveBrowse", [&](QWidget* d) {
        DialogDriver::type(d, "destinationEdit", QString::fromStdString(destination.string()));
        DialogDriver::click(d, "okButton");
    });
    driver.then("openExportFolder", [](QWidget* d) {
        DialogDriver::tick(d, "openFolderBox", false);
        DialogDriver::click(d, "okButton");
    });
    prompt.forget();
    QTest::mouseClick(screen->saveDataButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.finished(); }, 30000));
    // The last dialog being answered is not enough; the button becoming usable again is taken as
    // the sign that the save flow has ended and the files can be read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->saveDataButton()->isEnabled(); }, 30000));
    EXPECT_TRUE(driver.unexpected().empty());

    // The saved files are known by their SHA-256 and not by name or folder. The test thus proves
    // the contents and does not depend on how the paths below the destination are built.
    std::set<std::string> written;
    for (const auto& [path, size] : test::filesUnder(destination))
        written.insert(test::sha256Of((destination / path).string()));
    int compared = 0;
    for (const auto& e : volume["oldEntries"]) {
        const std::string path = e["path"];
        // rfind with position 0 looks at the start of the path alone, which makes this a prefix
        // test. Files outside the ticked folder were not saved and are left out, as are those that
        // did not survive.
        if (e["type"] != "file" || !e["survives"].get<bool>() || path.rfind("/Documents/Letters/", 0) != 0) continue;
        EXPECT_TRUE(written.count(e["sha256"].get<std::string>())) << path;
        ++compared;
    }
    // Without this count the loop could pass without comparing anything, for instance if the
    // manifest's paths changed.
    EXPECT_EQ(compared, 3);
}

// The check box under the controls: off when the screen opens; ticked, the
// scan also carves what no folder claims and lists it in "Files found by
// their signatures" (the lost photos of the exFAT card); unticked, that
// folder is not made. Unreadable definition files refuse the scan.
TEST_F(DeepScreenTest, TheCarveBoxAddsTheFilesFoundByTheirSignatures) {
    Error error;
    ASSERT_GE(context->registry->attachImage(salvage::test::fixturePath("exfat_lostphotos.img"), &error), 0) << error;
    context->definitionFolder = SALVAGE_BIN_DIR;
    const struct {
        const char* name;
        bool ticked;
        std::size_t found;
    } cases[] = {{"left as it opens", false, 0}, {"ticked", true, 5}};
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(openSearchScreen(screen, *context, prompt));
        QCheckBox* box = screen->carveUnclaimedBox();
        EXPECT_EQ(box->text().toStdString(), app::kCarveUnclaimedLabel);
        EXPECT_FALSE(box->isChecked()) << c.name;
        panel()->tree()->selectDriveItem(disk(0));
        EXPECT_TRUE(box->isVisible()) << c.name;
        if (c.ticked) box->click();
        EXPECT_EQ(box->isChecked(), c.ticked) << c.name;
        ASSERT_NO_FATAL_FAILURE(sweep(disk(0), "exFAT"));
        const results::ResultsTree& tree = screen->searchState().records.tree;
        const results::TreeItem folder = findFolder(tree, results::kSignatureFilesName);
        EXPECT_EQ(folder != results::kNoItem, c.found > 0) << c.name;
        const results::TreeItem jpg = folder == results::kNoItem ? results::kNoItem : findFolder(tree, "JPG");
        EXPECT_EQ(jpg == results::kNoItem ? 0 : screen->searchState().records.signatureFiles.rowsOf(jpg).size(),
                  c.found)
            << c.name;
        screen.reset();
        context->reader.closeDevice();
    }

    context->definitionFolder = dir.path().string();
    prompt.forget();
    ASSERT_NO_FATAL_FAILURE(openSearchScreen(screen, *context, prompt));
    panel()->tree()->selectDriveItem(disk(0));
    screen->fileSystemList()->setCurrentText("exFAT");
    screen->carveUnclaimedBox()->setChecked(true);
    QTest::mouseClick(screen->scanNowButton(), Qt::LeftButton);
    EXPECT_EQ(prompt.texts().size(), 1u);
    EXPECT_FALSE(screen->scanRunning());
    EXPECT_EQ(screen->scanCount(), 0u);
}

// Two FAT file systems on one disk without a table: both trees under one
// root; a folder whose name the other file system also uses at the top
// carries "_" and its own cluster number.
TEST_F(DeepScreenTest, TwoFileSystemsOnOneDiskGiveTwoTreesUnderOneRoot) {
    ASSERT_NO_FATAL_FAILURE(open({"deep_two_fat.img"}));
    ASSERT_NO_FATAL_FAILURE(sweep(disk(0), "FAT32"));
    const results::ResultsTree& tree = screen->searchState().records.tree;
    std::vector<std::string> top;
    // The first item is the root shared by both file systems, so its children are the top folders
    // of both. Only the presence of the listed names is checked; further folders and the order do
    // not matter.
    for (results::TreeItem item : tree.children(tree.firstItem())) top.push_back(tree.text(item));
    for (const char* name : {"DCIM", "DCIM_3", "Documents", "Documents_19", "KVR_Miscellaneous"})
        EXPECT_NE(std::find(top.begin(), top.end(), name), top.end()) << name;
    EXPECT_EQ(screen->searchState().fileSystems.size(), 2u);
    screen->results()->resultsTree()->expandAll();
    EXPECT_TRUE(test::saveScreenshot(screen.get(), "deep_two_file_systems.png"));
}

// Scan Now on a whole disk without a table, as NTFS, without a search
// first: once a mode has been chosen in the mode dialog, the scan searches
// the disk itself in that mode and sweeps the NTFS partition it finds;
// before any choice it sweeps the whole disk. The tree gains no partition.
TEST_F(DeepScreenTest, AWholeDiskWithoutTableIsSearchedInTheModeLastChosen) {
    Error error;
    ASSERT_GE(context->registry->attachImage(salvage::test::fixturePath("lost_mbr.img"), &error), 0) << error;
    // Both rows use the same context and disk with a fresh screen. Mode code 0 stands for no
    // choice and leaves the sweep starting at sector 0; with 15 it starts at 75776, the first
    // sector of the NTFS partition.
    const struct {
        const char* name;
        std::uint32_t modeCode;
        std::uint64_t firstSector;
    } cases[] = {
        {"no mode chosen yet", 0, 0},
        {"standard mode chosen before", 15, 75776},
    };
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(openSearchScreen(screen, *context, prompt));
        context->searchModeCode = c.modeCode;
        prompt.forget();
        ASSERT_NO_FATAL_FAILURE(sweep(disk(0), "NTFS"));
        EXPECT_EQ(screen->searchState().target.firstSector, c.firstSector) << c.name;
        EXPECT_FALSE(screen->searchState().records.tree.empty()) << c.name;
        EXPECT_TRUE(driveTree().children(disk(0)).empty()) << c.name;
        // The loop closes the screen and the device itself, so that the next row opens its screen
        // with nothing held over but the context. The same calls in TearDown then find nothing
        // left to do.
        screen.reset();
        context->reader.closeDevice();
    }
}

TEST_F(DeepScreenTest, ADeepLogComesBackFromTheMainWindowAndFromTheBasicScreen) {
    ASSERT_NO_FATAL_FAILURE(open({"deep_fat32_reformat.img"}));
    ASSERT_NO_FATAL_FAILURE(sweep(disk(0), "FAT32"));
    const std::vector<std::string> scanned = treeOutline(screen->searchState().records.tree);
    ASSERT_GT(scanned.size(), 3u);
    const std::string description = screen->scanDescription();
    const std::string log = (dir.path() / "deep.KVL").string();
    screen->logCommands()->setSaveChooser([&](QWidget*, const QString&, const QString&) { return log; });
    QTest::mouseClick(screen->saveLogButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->logCommands()->saveRunning(); }, 20000));
    ASSERT_TRUE(fsys::exists(log)) << ::testing::PrintToString(prompt.texts());
    screen.reset();
    context->reader.closeDevice();

    // From the main window: the log opens the Deep Search screen with its results.
    QWidget mainWindow;
    ModeLauncher launcher(*context, prompt, mainWindow);
    QSignalSpy shown(&launcher, &ModeLauncher::screenShown);
    prompt.forget();
    context->pendingLogPath = log;
    EXPECT_EQ(openPendingLog(*context, prompt, [&](SearchMode mode) { launcher.openForPendingLog(mode); }),
              PendingLogResult::ScreenOpened);
    ASSERT_TRUE(shown.wait(10000));
    CDeepSearch* deep = launcher.deepScreen();
    ASSERT_NE(deep, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return deep->state() == app::ScreenState::Results; }, 20000));
    EXPECT_EQ(treeOutline(deep->searchState().records.tree), scanned);
    EXPECT_EQ(deep->scanDescription(), description);
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{app::msg::LogLoadedDeep});
    prompt.forget();
    // Back from results that came from a log: no question, drive selection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !deep->results()->populateRunning(); }, 10000));
    QTest::mouseClick(deep->backButton(), Qt::LeftButton);
    EXPECT_EQ(deep->state(), app::ScreenState::DriveSelection);
    QTest::mouseClick(deep->backButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher.screenOpen(); }, 10000));

    // Load Log on the Basic Search screen hands the Deep log to the Deep screen.
    launcher.runMode(SearchMode::Basic);
    ASSERT_TRUE(shown.wait(10000));
    CBasicSearch* basic = launcher.basicScreen();
    ASSERT_NE(basic, nullptr);
    basic->logCommands()->setOpenChooser([&](QWidget*, const QString&) { return log; });
    prompt.forget();
    // The screen lists the drives first, with Load Log disabled meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return basic->loadLogButton()->isEnabled(); }, 20000));
    QTest::mouseClick(basic->loadLogButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher.deepScreen() != nullptr; }, 20000));
    deep = launcher.deepScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return deep->state() == app::ScreenState::Results; }, 20000));
    EXPECT_EQ(treeOutline(deep->searchState().records.tree), scanned);
}

TEST_F(DeepScreenTest, StopAsksFirstAndEndsTheSweepWithWhatItFound) {
    ASSERT_NO_FATAL_FAILURE(open({"deep_fat32_reformat.img"}));
    // The sweep waits at its start until the test lets it go.
    std::atomic<bool> go{false};
    screen->setScanRunner([&](storage::SectorReader& reader, search::DeepSearchState& state) {
        while (!go.load() && !state.progress.stopping()) QThread::msleep(5);
        return search::runDeepScan(reader, state);
    });
    screen->setPeriodicJobs(false);
    panel()->tree()->selectDriveItem(disk(0));
    screen->fileSystemList()->setCurrentText("FAT32");
    QTest::mouseClick(screen->scanNowButton(), Qt::LeftButton);
    ASSERT_TRUE(screen->scanRunning());
    EXPECT_FALSE(screen->rangeFields()->isVisible());
    EXPECT_TRUE(test::saveScreenshot(screen.get(), "deep_sweep.png"));

    // No: the sweep goes on.
    prompt.forget();
    prompt.answerNext(app::PromptAnswer::No);
    QTest::mouseClick(screen->stopButton(), Qt::LeftButton);
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{app::msg::AskStop});
    EXPECT_TRUE(screen->scanRunning());

    // Yes: the sweep ends at once; what it found is arranged and shown.
    prompt.forget();
    prompt.answerNext(app::PromptAnswer::Yes);
    QTest::mouseClick(screen->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->scanRunning() && !screen->stopping(); }, 20000));
    EXPECT_TRUE(screen->scanStopRequested());
    EXPECT_TRUE(screen->searchState().sweepEnded.load());
    EXPECT_LT(screen->searchState().progress.currentSector.load(), 41943040u / 512);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->completionShown(); }, 10000));
    EXPECT_EQ(prompt.texts().back(),
              app::completionText(SearchMode::Deep, false, true,
                                  app::StopPoint{screen->searchState().progress.currentSector.load(),
                                                 screen->searchState().target.endSector}))
        << ::testing::PrintToString(prompt.texts());
}

// A disk whose table was wiped: Search More Partitions finds the two
// partitions, drawn in the found colour; the NTFS one is swept as NTFS.
TEST_F(DeepScreenTest, PartitionsTheSearchFoundAreSweptLikeListedOnes) {
    ASSERT_NO_FATAL_FAILURE(open({"lost_mbr.img"}));
    panel()->tree()->selectDriveItem(disk(0));
    DialogDriver driver;
    driver.then("CSmpSel", [](QWidget* d) { DialogDriver::click(d, "continue"); });
    QTest::mouseClick(screen->searchPartitionsButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.finished(); }, 5000));
    // Answering the dialog merely starts the search. The partitions are read from the tree after
    // it has ended, as the list taken below is not updated later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->partitionSearch()->running(); }, 20000));
    const auto found = driveTree().children(disk(0));
    ASSERT_EQ(found.size(), 2u);
    for (storage::DriveItemId item : found) {
        ASSERT_NE(panel()->tree()->widgetItem(item), nullptr);
        EXPECT_EQ(panel()->tree()->widgetItem(item)->foreground(0).color(), DriveTreeWidget::foundItemColour());
    }
    EXPECT_TRUE(screen->rangeFields()->isVisible());
    EXPECT_TRUE(test::saveScreenshot(screen.get(), "deep_partition_search.png"));

    panel()->tree()->selectDriveItem(found[1]);
    EXPECT_EQ(chosenFileSystem(), "NTFS");
    EXPECT_EQ(rangeFields().at(0), "75776");
    prompt.forget();
    ASSERT_NO_FATAL_FAILURE(sweep(found[1], "NTFS"));
    EXPECT_EQ(screen->searchState().target.firstSector, 75776u);
    // The expected end comes from the disk table, where the second partition has index 1 just as
    // it has in the found list. The sweep must stop there and not at the end of the disk.
    EXPECT_EQ(screen->searchState().target.endSector, panel()->driveState().diskTable.slot(0).partitions[1].endSector);
    EXPECT_GT(treeOutline(screen->searchState().records.tree).size(), 2u);
}

// Writes one small text file ending in a newline, as sysfs attributes do, and creates the folders
// above it. The stream is a temporary, so the file is closed and complete when the call returns.
void put(const fsys::path& p, const std::string& text) {
    fsys::create_directories(p.parent_path());
    std::ofstream(p) << text << "\n";
}

// sdb in a fake sysfs tree, a USB card without partition table whose device file
// holds the reformatted card image: its FAT32 volume is a logical drive.
// Searched inside, the drive gives its file systems as "Recognised" items,
// which Deep Search sweeps through the drive's own device.
TEST(DeepScreenLogicalDrive, FileSystemsFoundInsideADriveAreSweptThroughIt) {
    salvage::test::TempDir sysfs, dev;
    const std::uint64_t sectors = 41943040 / 512;
    const fsys::path device = sysfs.path() / "devices/pci0/usb1/1-1/host6/sdb";
    put(device / "vendor", "ACME");
    put(device / "model", "Card");
    fsys::create_directories(sysfs.path() / "block/sdb");
    fsys::create_directory_symlink(device, sysfs.path() / "block/sdb/device");
    put(sysfs.path() / "block/sdb/size", std::to_string(sectors));
    put(sysfs.path() / "block/sdb/removable", "1");
    fsys::copy_file(salvage::test::fixturePath("deep_fat32_reformat.img"), dev.file("sdb"));
    auto context = std::make_unique<app::AppContext>(
        app::defaultProfile(), std::make_unique<platform::DeviceRegistry>(sysfs.path().string(), dev.path().string()));
    app::ScriptedPrompt prompt;
    std::unique_ptr<CDeepSearch> screen;
    ASSERT_NO_FATAL_FAILURE(openSearchScreen(screen, *context, prompt));
    // The search that follows the listing looks at the card first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->partitionSearch()->running(); }, 20000));
    DriveSelectionPanel* panel = screen->drivePanel();
    storage::DriveTree& tree = panel->driveState().tree;
    const auto drives = tree.children(tree.logicalDrives());
    ASSERT_EQ(drives.size(), 1u);
    const storage::DriveItemId drive = drives.front();

    panel->tree()->selectDriveItem(drive);
    EXPECT_EQ(screen->fileSystemList()->currentText().toStdString(), "FAT32");
    EXPECT_EQ(screen->rangeFields()->endEdit()->text().toStdString(), std::to_string(sectors));

    const auto searchInside = [&] {
        prompt.forget();
        QTest::mouseClick(screen->searchPartitionsButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->partitionSearch()->running(); }, 20000));
    };
    ASSERT_NO_FATAL_FAILURE(searchInside());
    const auto found = tree.children(drive);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(prompt.texts(),
              std::vector<std::string>{"Found " + std::to_string(found.size()) +
                                       (found.size() == 1 ? " more partition" : " more partitions") +
                                       " in selected Drive ( Drive - sdb )"});
    // The drive's own file system, at its sector 0, comes first.
    EXPECT_EQ(tree.text(found[0]).rfind("Recognised1 - ", 0), 0u) << tree.text(found[0]);
    EXPECT_NE(tree.text(found[0]).find("FAT32"), std::string::npos) << tree.text(found[0]);
    for (storage::DriveItemId item : found) {
        ASSERT_NE(panel->tree()->widgetItem(item), nullptr);
        EXPECT_EQ(panel->tree()->widgetItem(item)->foreground(0).color(), DriveTreeWidget::foundItemColour());
    }
    EXPECT_EQ(screen->foundFileSystemTable().size(), found.size());

    // A second search adds nothing.
    ASSERT_NO_FATAL_FAILURE(searchInside());
    EXPECT_EQ(tree.children(drive).size(), found.size());
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"No more partitions found in selected Drive ( Drive - sdb )"});

    // Recognised1 is swept through the drive's device, in its own range.
    panel->tree()->selectDriveItem(found[0]);
    EXPECT_EQ(screen->fileSystemList()->currentText().toStdString(), "FAT32");
    EXPECT_EQ(screen->rangeFields()->startEdit()->text().toStdString(), "0");
    prompt.forget();
    QTest::mouseClick(screen->scanNowButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state() == app::ScreenState::Results; }, 60000))
        << ::testing::PrintToString(prompt.texts());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->scanRunning() && !screen->stopping(); }, 20000));
    EXPECT_EQ(screen->searchState().target.devicePath, dev.file("sdb"));
    EXPECT_EQ(screen->scanDescription().rfind("( Drive - sdb ) Recognised1 / FAT32 / ", 0), 0u)
        << screen->scanDescription();
    const std::vector<std::string> scanned = treeOutline(screen->searchState().records.tree);
    EXPECT_GT(scanned.size(), 3u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->results()->populateRunning(); }, 10000));

    // Its scanning log names the drive, and brings the same tree back.
    const std::string log = dev.file("recognised.KVL");
    screen->logCommands()->setSaveChooser([&](QWidget*, const QString&, const QString&) { return log; });
    QTest::mouseClick(screen->saveLogButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->logCommands()->saveRunning(); }, 20000));
    ASSERT_TRUE(fsys::exists(log)) << ::testing::PrintToString(prompt.texts());
    screen.reset();
    context->reader.closeDevice();
    context->pendingLogPath = log;
    ASSERT_NO_FATAL_FAILURE(openSearchScreen(screen, *context, prompt));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state() == app::ScreenState::Results; }, 20000))
        << ::testing::PrintToString(prompt.texts());
    EXPECT_EQ(screen->searchState().target.devicePath, dev.file("sdb"));
    EXPECT_EQ(treeOutline(screen->searchState().records.tree), scanned);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->results()->populateRunning(); }, 10000));
    screen.reset();
    context->reader.closeDevice();
}

}  // namespace
}  // namespace salvage::gui
