// The carving screens' choices on the quick-formatted camera card
// (card_dated.img): off by default; ticked, Photo Search names the photos by
// their date in year and month folders and writes the second copy of a
// photo only once; the page of what was found opens from "Open report".

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <memory>
#include <set>

#include "app/app_context.h"
#include "app/carve_choices.h"
#include "app/prompt.h"
#include "app/startup.h"
#include "gui/drives/drive_selection_panel.h"
#include "gui/drives/drive_tree_widget.h"
#include "gui/photo/raw_search_screen.h"
#include "gui/screenshot.h"
#include "search/signature/definitions/photo_definitions.h"
#include "support/test_support.h"

namespace salvage::gui {
namespace {

namespace fsys = std::filesystem;
namespace sig = search::signature;

// Drives the photo carving screen through its own widgets over an attached disk image and compares
// the files that land on disk with exact lists. Setup attaches the image, loads both definition
// files and makes the destination folder. openPhotoSearch then shows a screen whose shell and
// folder hooks are replaced, and search walks it from the drive page to the finished results. The
// tests call these two in that order. Paths the screen asks to open are collected in `opened`
// instead of being launched.
struct CarveChoicesScreenTest : ::testing::Test {
    salvage::test::TempDir dir;
    std::unique_ptr<app::AppContext> context = std::make_unique<app::AppContext>(
        app::defaultProfile(), std::make_unique<platform::DeviceRegistry>("/nonexistent", "/dev", false));
    app::ScriptedPrompt prompt;
    std::vector<std::string> opened;
    // Built from dir, so it must stay declared after it; members are initialised in declaration
    // order.
    std::string dest = dir.file("dest");

    void SetUp() override {
        Error error;
        // A negative result means the image was not attached. A fatal failure here makes the
        // framework skip the test body, but TearDown still runs.
        ASSERT_GE(context->registry->attachImage(salvage::test::fixturePath("card_dated.img"), &error), 0) << error;
        // Set before the definition files are loaded, because their paths are built from this
        // folder.
        context->programFolder = SALVAGE_BIN_DIR;
        context->programBaseName = "salvage";
        const auto& files = context->profile.definitionFiles;
        sig::loadPhotoDefinitions(app::definitionFilePath(context->programFolder, files[0]), sig::PhotoPass::General,
                                  context->definitions);
        sig::loadPhotoDefinitions(app::definitionFilePath(context->programFolder, files[1]), sig::PhotoPass::Advance,
                                  context->definitions);
        fsys::create_directory(dest);
    }
    void TearDown() override { context->reader.closeDevice(); }

    // Returns a value, so the checks inside are EXPECT; the ASSERT macros compile only in
    // functions returning void.
    std::unique_ptr<CRawSearch> openPhotoSearch() {
        auto screen = std::make_unique<CRawSearch>(*context, prompt);
        screen->resize(1024, 720);
        SaveHooks hooks;
        hooks.chooseFolder = [this](QWidget*, const QString&) { return QString::fromStdString(dest); };
        // Reports success without starting a program, so the screen goes on as if the file had
        // been opened.
        hooks.openInShell = [this](const std::string& path) {
            opened.push_back(path);
            platform::ShellOpenResult result;
            result.opened = true;
            return result;
        };
        screen->setSaveHooks(hooks);
        // Watches from before initialise, so a signal sent during that call is counted too. The
        // wait further down sees new signals only, which is why the count is looked at first.
        QSignalSpy listed(screen.get(), &CarveScreen::drivesListed);
        screen->initialise();
        screen->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        EXPECT_TRUE(listed.count() > 0 || listed.wait(5000));
        return screen;
    }

    // A fatal failure leaves just this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void search(CarveScreen& screen, bool nameByDate, bool fold) {
        const storage::DriveTree& tree = screen.drivePanel()->driveState().tree;
        screen.drivePanel()->tree()->selectDriveItem(tree.findDiskItem(0, tree.physicalDrives()));
        QTest::mouseClick(screen.nextButton(), Qt::LeftButton);
        ASSERT_EQ(screen.page(), CarveScreen::OptionsPage) << ::testing::PrintToString(prompt.texts());
        // Both off until ticked.
        EXPECT_FALSE(screen.nameByDateCheck()->isChecked());
        EXPECT_FALSE(screen.foldDuplicatesCheck()->isChecked());
        EXPECT_EQ(screen.nameByDateCheck()->text().toStdString(), app::msg::NameByDateCheck);
        screen.nameByDateCheck()->setChecked(nameByDate);
        screen.foldDuplicatesCheck()->setChecked(fold);
        screen.destinationEdit()->setText(QString::fromStdString(dest));
        QTest::mouseClick(screen.nextButton(), Qt::LeftButton);
        ASSERT_EQ(screen.page(), CarveScreen::SearchPage);
        // Reaching the results state is not taken as the end: the scan must also have finished and
        // no stop may be pending before files are compared.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return screen.state() == app::ScreenState::Results && !screen.scanRunning() && !screen.stopping(); },
            30000));
    }
};

// Gives paths relative to root in sorted order, so the order in which the directory is read does
// not matter. Folders are left out, and a missing root throws.
std::set<std::string> filesBelow(const fsys::path& root) {
    std::set<std::string> out;
    for (const auto& e : fsys::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.insert(e.path().lexically_relative(root).string());
    return out;
}

TEST_F(CarveChoicesScreenTest, TickedPhotosAreNamedByDateFoldedAndTheReportOpens) {
    auto screen = openPhotoSearch();
    ASSERT_NO_FATAL_FAILURE(search(*screen, true, true));
    const fsys::path root = screen->outputRoot();
    // Two different shots share the second 15:02:33 and the camera, so the later one gets "_2".
    // The photo still under General keeps the name the search gave it.
    EXPECT_EQ(filesBelow(root), (std::set<std::string>{
                                    "2017/2017-05/2017-05-06_07-08-09_NIKON D750.nef",
                                    "2018/2018-03/2018-03-04_05-06-07.png",
                                    "2018/2018-12/2018-12-24_18-30-00_DSC-RX100.jpg",
                                    "2019/2019-06/2019-06-14_15-02-33_Canon EOS 80D.jpg",
                                    "2019/2019-06/2019-06-14_15-02-33_Canon EOS 80D_2.jpg",
                                    "General/JPG/GNDR00005.JPG",
                                    "report.html",
                                }));
    // The numbers add up with the unticked test: seven photos carved there, here six reported and
    // one folded into the first Canon shot.
    ASSERT_EQ(screen->foldedFiles().size(), 1u);
    EXPECT_EQ(screen->foldedFiles()[0].file.duplicateOf,
              (root / "2019/2019-06/2019-06-14_15-02-33_Canon EOS 80D.jpg").string());
    EXPECT_EQ(screen->reportedFiles().size(), 6u);

    EXPECT_EQ(screen->reportPage(), root / "report.html");
    ASSERT_TRUE(screen->openReportButton()->isVisible());
    ASSERT_TRUE(screen->openReportButton()->isEnabled());
    // Pictures are decoded after the search has ended, so the screenshot waits until no item is
    // still marked as decoding.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int i = 0; i < screen->thumbnailView()->count(); ++i)
                if (screen->thumbnailView()->item(i)->data(CRawSearch::kPictureRole).toInt() == CRawSearch::Decoding)
                    return false;
            return true;
        },
        10000));
    EXPECT_TRUE(gui::test::saveScreenshot(screen.get(), "photo_search_4_named_by_date.png"));
    QTest::mouseClick(screen->openReportButton(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (root / "report.html").string());

    // Back to the destination page: no report to open any more.
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->reportPage().empty());
}

TEST_F(CarveChoicesScreenTest, UntickedTheSearchesOwnNamesStay) {
    auto screen = openPhotoSearch();
    ASSERT_NO_FATAL_FAILURE(search(*screen, false, false));
    // The report is written with both boxes off as well.
    std::set<std::string> expected = {"report.html"};
    for (int n = 1; n <= 7; ++n) {
        // Numbers 1 to 5 are JPG, 6 is PNG and 7 is NEF, so n = 6 gives General/PNG/GNDR00006.PNG.
        // The four fixed zeros suit one-digit numbers.
        const char* type = n == 6 ? "PNG" : n == 7 ? "NEF" : "JPG";
        expected.insert(std::string("General/") + type + "/GNDR0000" + std::to_string(n) + "." + type);
    }
    EXPECT_EQ(filesBelow(screen->outputRoot()), expected);
    EXPECT_TRUE(screen->foldedFiles().empty());
}

}  // namespace
}  // namespace salvage::gui
