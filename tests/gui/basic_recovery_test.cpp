// A whole recovery in the Basic Search screen, as a user makes it: attach an
// image, scan it, tick a folder, save it, open one file. What was written is
// compared with the image's manifest.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/app_context.h"
#include "app/messages.h"
#include "app/prompt.h"
#include "app/scan_log_commands.h"
#include "gui/basic/basic_search_screen.h"
#include "gui/drives/drive_selection_panel.h"
#include "gui/drives/drive_tree_widget.h"
#include "gui/recovered_files.h"
#include "gui/results/results_panel.h"
#include "gui/results/results_tree_view.h"
#include "gui/save/open_flow.h"
#include "gui/save/save_flow.h"
#include "gui/save_dialog_driver.h"
#include "gui/scanlog/scan_log_commands.h"
#include "results/check_state.h"
#include "support/manifest.h"
#include "support/test_support.h"

namespace salvage::gui {
namespace {

namespace fsys = std::filesystem;
using test::DialogDriver;

struct BasicRecoveryTest : ::testing::Test {
    salvage::test::TempDir dir;
    std::unique_ptr<app::AppContext> context = std::make_unique<app::AppContext>(
        app::defaultProfile(), std::make_unique<platform::DeviceRegistry>("/nonexistent", "/dev", false));
    app::ScriptedPrompt prompt;
    std::unique_ptr<CBasicSearch> screen;
    salvage::test::Manifest manifest = salvage::test::loadManifest("fat32");
    fsys::path destination = dir.path() / "recovered";
    std::vector<std::string> opened;

    void SetUp() override {
        Error error;
        ASSERT_GE(context->registry->attachImage(salvage::test::fixturePath("fat32.img"), &error), 0) << error;
        screen = std::make_unique<CBasicSearch>(*context, prompt);
        screen->resize(1024, 600);
        QSignalSpy listed(screen.get(), &CBasicSearch::drivesListed);
        screen->initialise();
        screen->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        ASSERT_TRUE(listed.count() > 0 || listed.wait(5000));
        screen->saveFlow()->setHooks(
            SaveHooks{[this](QWidget*, const QString&) { return QString::fromStdString(destination); },
                      [this](const std::string& path) {
                          opened.push_back(path);
                          return platform::ShellOpenResult{true, {}};
                      }});
        screen->openFlow()->setShellOpener([this](const std::string& path) {
            opened.push_back(path);
            return platform::ShellOpenResult{true, {}};
        });
    }
    void TearDown() override {
        screen.reset();
        context->reader.closeDevice();
    }

    // Scan Now on the image's partition, to the results.
    void scanThePartition() {
        storage::DriveTree& drives = screen->drivePanel()->driveState().tree;
        const auto disk = drives.findDiskItem(0, drives.physicalDrives());
        const auto partitions = drives.children(disk);
        ASSERT_FALSE(partitions.empty());
        screen->drivePanel()->tree()->selectDriveItem(partitions.front());
        QTest::mouseClick(screen->scanNowButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state() == app::ScreenState::Results; }, 20000));
        // The first folder's listing follows the scan.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->results()->populateRunning(); }, 10000));
        prompt.forget();
    }

    results::TreeItem folder(const std::string& name) {
        const results::ResultsTree& tree = screen->searchState().records.tree;
        return tree.findChild(tree.firstItem(), name);
    }
};

TEST_F(BasicRecoveryTest, SaveDataWritesTheTickedFolderAsItWas) {
    scanThePartition();
    // Save Data with nothing ticked is refused with its message.
    QTest::mouseClick(screen->saveDataButton(), Qt::LeftButton);
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{app::msg::NothingSelected});
    EXPECT_FALSE(fsys::exists(destination));

    const results::TreeItem documents = folder("Documents");
    ASSERT_NE(documents, results::kNoItem);
    results::toggleCheck(screen->searchState().records.tree, documents);
    DialogDriver driver;
    driver.then("saveBrowse", [this](QWidget* d) {
        DialogDriver::type(d, "destinationEdit", QString::fromStdString(destination.string()));
        DialogDriver::click(d, "okButton");
    });
    driver.then("openExportFolder", [](QWidget* d) {
        DialogDriver::tick(d, "openFolderBox", false);
        DialogDriver::click(d, "okButton");
    });
    QTest::mouseClick(screen->saveDataButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.finished(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->saveDataButton()->isEnabled(); }, 20000));
    EXPECT_TRUE(driver.unexpected().empty());

    // Every file of the folder that was not overwritten, live or deleted, has its bytes.
    const auto written = test::filesUnder(destination);
    int compared = 0;
    for (const auto& entry : manifest.volumes.at(0).entries) {
        if (entry.folder || entry.overwritten || entry.path.rfind("/Documents/", 0) != 0) continue;
        std::string found;
        for (const auto& [path, size] : written)
            if (test::standsFor(path, entry.path.substr(1))) found = path;
        ASSERT_FALSE(found.empty()) << entry.path;
        EXPECT_EQ(test::sha256Of((destination / found).string()), entry.sha256) << entry.path;
        ++compared;
    }
    EXPECT_GE(compared, 7);
    EXPECT_FALSE(fsys::exists(destination / "DCIM"));
}

TEST_F(BasicRecoveryTest, OpeningAFileOfTheListHandsOneCopyToTheDesktop) {
    scanThePartition();
    const auto* readme = [&]() -> const salvage::test::ManifestEntry* {
        for (const auto& e : manifest.volumes.at(0).entries)
            if (!e.folder && !e.deleted && e.parentPath().empty()) return &e;
        return nullptr;
    }();
    ASSERT_NE(readme, nullptr);
    ResultsPanel* results = screen->results();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !results->populateRunning() && results->statusText().size() > 0; }, 10000));

    // The root's listing holds the file; "Open" on it writes one temporary copy.
    std::optional<results::FileRow> row;
    for (const results::FileRow& r : results->fileList()->rows())
        if (test::standsFor(r[0], readme->name())) row = r;
    ASSERT_TRUE(row.has_value()) << readme->path;
    emit results->openRequested(*row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, 10000));
    EXPECT_EQ(test::sha256Of(opened[0]), readme->sha256);
    emit results->openRequested(*row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2; }, 10000));
    EXPECT_EQ(opened[1], opened[0]);
}

// The folder names of the results tree, depth first, with their depth.
std::vector<std::string> treeOutline(const results::ResultsTree& tree) {
    std::vector<std::string> out;
    std::function<void(results::TreeItem, int)> walk = [&](results::TreeItem item, int depth) {
        out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + tree.text(item));
        for (results::TreeItem child : tree.children(item)) walk(child, depth + 1);
    };
    for (results::TreeItem root : tree.rootItems()) walk(root, 0);
    return out;
}

TEST_F(BasicRecoveryTest, ASavedScanningLogBringsTheResultsBackWithoutScanning) {
    const std::string log = (dir.path() / "scan.KVL").string();
    scanThePartition();
    const std::vector<std::string> scanned = treeOutline(screen->searchState().records.tree);
    ASSERT_GT(scanned.size(), 3u);

    screen->logCommands()->setSaveChooser([&](QWidget*, const QString&, const QString&) { return log; });
    QTest::mouseClick(screen->saveLogButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->logCommands()->saveRunning(); }, 20000));
    ASSERT_TRUE(fsys::exists(log)) << ::testing::PrintToString(prompt.texts());

    // Back asks about the log (the results were not loaded from one); No leaves them.
    prompt.answerNext(app::PromptAnswer::No);
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    ASSERT_EQ(screen->state(), app::ScreenState::DriveSelection);
    EXPECT_TRUE(screen->searchState().records.tree.empty());
    prompt.forget();

    screen->logCommands()->setOpenChooser([&](QWidget*, const QString& filter) {
        EXPECT_EQ(filter.toStdString().find("Scanning Log File (*.KVL)"), 0u);
        return log;
    });
    QSignalSpy finished(screen->logCommands(), &ScanLogCommands::loadFinished);
    QTest::mouseClick(screen->loadLogButton(), Qt::LeftButton);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(20000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{app::msg::LogLoadedBasic});
    EXPECT_EQ(screen->state(), app::ScreenState::Results);
    EXPECT_EQ(treeOutline(screen->searchState().records.tree), scanned);

    // Results from a log are not offered for saving again on Back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->results()->populateRunning(); }, 10000));
    prompt.forget();
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    EXPECT_TRUE(prompt.asked().empty()) << ::testing::PrintToString(prompt.texts());
    EXPECT_EQ(screen->state(), app::ScreenState::DriveSelection);
}

}  // namespace
}  // namespace salvage::gui
