// "Show deleted files only" in the file list: which rows it leaves on
// screen, and that whatever is picked through it (selection, mark, double
// click, "Save", "Save All") names the same rows of the folder's listing,
// sorted or not, so that a save writes exactly the files the user chose.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <set>

#include "app/results_rules.h"
#include "gui/recovered_files.h"
#include "gui/results/file_list_view.h"
#include "gui/save/save_flow.h"
#include "gui/save_dialog_driver.h"
#include "results_scan_fixture.h"

namespace salvage::gui {
namespace {

namespace col = results::col;
namespace fsys = std::filesystem;
using results::FileRow;

QAction* menuAction(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

struct ResultsDeletedFilterTest : ResultsScanFixture {
    FileListView* list() const { return panel->fileList(); }

    // The names on screen, top to bottom.
    std::vector<std::string> shownNames() const {
        std::vector<std::string> out;
        for (int r = 0; r < list()->model()->rowCount(); ++r)
            out.push_back(list()->model()->index(r, col::Name).data().toString().toStdString());
        return out;
    }
    // Names of rows() positions.
    std::vector<std::string> namesOf(const std::vector<std::size_t>& rows) const {
        std::vector<std::string> out;
        for (std::size_t r : rows) out.push_back(list()->rows().at(r)[col::Name]);
        return out;
    }
    // A click on the row shown at `shownRow`, with Ctrl to add it.
    void clickShownRow(int shownRow, Qt::KeyboardModifiers modifiers = {}) {
        const QRect rect = list()->visualRect(list()->model()->index(shownRow, col::Name));
        ASSERT_TRUE(rect.isValid()) << shownRow;
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, modifiers, rect.center());
    }
    int shownRowNamed(const std::string& name) const {
        const auto names = shownNames();
        const auto at = std::find(names.begin(), names.end(), name);
        return at == names.end() ? -1 : static_cast<int>(at - names.begin());
    }
    // The row on screen that stands for a name of the image (a deleted entry
    // without its long name has lost its first letter).
    int shownRowStandingFor(const std::string& original) const {
        const auto names = shownNames();
        for (std::size_t r = 0; r < names.size(); ++r)
            if (test::standsFor(names[r], original)) return static_cast<int>(r);
        return -1;
    }
    // Double click on the row shown at `shownRow`.
    void doubleClickShownRow(int shownRow) {
        const QRect rect = list()->visualRect(list()->model()->index(shownRow, col::Name));
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
    }
};

TEST_F(ResultsDeletedFilterTest, LeavesTheDeletedFilesAndEveryFolderOnScreen) {
    scanAndShow();
    listFolder(root());
    const std::size_t all = list()->rows().size();
    QTest::mouseClick(panel->deletedOnlyBox(), Qt::LeftButton);
    ASSERT_TRUE(list()->deletedOnly());

    // Every row of the listing is either on screen or a live file.
    std::set<std::string> shown;
    for (const auto& name : shownNames()) shown.insert(name);
    std::size_t files = 0, deletedFiles = 0, folders = 0;
    for (const FileRow& row : list()->rows()) {
        SCOPED_TRACE(row[col::Name]);
        const bool onScreen = shown.count(row[col::Name]) > 0;
        EXPECT_EQ(onScreen, row.deleted || row.isFolder());
        files += row.isFolder() ? 0 : 1;
        deletedFiles += !row.isFolder() && row.deleted ? 1 : 0;
        folders += row.isFolder() ? 1 : 0;
    }
    EXPECT_EQ(list()->rows().size(), all);  // hidden, not dropped
    EXPECT_EQ(static_cast<std::size_t>(list()->shownRowCount()), deletedFiles + folders);
    // The root's deleted files of the image: the one deleted whole and the
    // one whose clusters were taken.
    EXPECT_EQ(deletedFiles, 2u);
    EXPECT_TRUE(shown.count("DCIM") && shown.count("Documents") && shown.count("My Music"));
    EXPECT_EQ(panel->shownCountLabel()->text(), QString("%1 of %2 files shown").arg(deletedFiles).arg(files));

    // A folder row still leads into its folder, where the filter holds too.
    doubleClickShownRow(shownRowNamed("Documents"));
    ASSERT_TRUE(waitFor([&] { return !panel->populateRunning(); }));
    doubleClickShownRow(shownRowNamed("Letters"));
    ASSERT_TRUE(waitFor([&] { return !panel->populateRunning(); }));
    EXPECT_EQ(panel->resultsTree()->selectedTreeItem(), folderItem("/Documents/Letters"));
    ASSERT_EQ(list()->shownRowCount(), 1) << ::testing::PrintToString(shownNames());
    EXPECT_GE(shownRowStandingFor("Brief an Oma.txt"), 0) << ::testing::PrintToString(shownNames());
    EXPECT_EQ(panel->shownCountLabel()->text(), "1 of 3 files shown");

    // Off again: every row is back and the count goes away.
    QTest::mouseClick(panel->deletedOnlyBox(), Qt::LeftButton);
    EXPECT_EQ(list()->shownRowCount(), list()->rowCount());
    EXPECT_TRUE(panel->shownCountLabel()->text().isEmpty());
}

// Rows on screen stand at other positions than in the listing once live
// files are hidden and the list is sorted: every way of picking a row must
// give the listing's row the user sees.
TEST_F(ResultsDeletedFilterTest, PickingThroughTheFilterNamesTheRowsOnScreen) {
    scanAndShow();
    listFolder(root());
    QSignalSpy opened(panel.get(), &ResultsPanel::openRequested);
    QSignalSpy saveRows(panel.get(), &ResultsPanel::saveRowsRequested);
    panel->deletedOnlyBox()->setChecked(true);
    list()->sortByListColumn(col::Size);
    list()->sortByListColumn(col::Size);  // largest first

    // On screen: the overwritten frag_b.bin (3072), the deleted file (3000),
    // then the folders; the listing has the live files in between.
    const int deletedFile = shownRowStandingFor("deleted root file.txt");
    ASSERT_GE(deletedFile, 0) << ::testing::PrintToString(shownNames());
    const std::string deletedName = shownNames()[static_cast<std::size_t>(deletedFile)];
    const int other = deletedFile == 0 ? 1 : 0;
    const std::string otherName = shownNames()[static_cast<std::size_t>(other)];

    clickShownRow(deletedFile);
    ASSERT_EQ(namesOf(list()->selectedRows()), std::vector<std::string>{deletedName});
    EXPECT_NE(list()->selectedRows().front(), static_cast<std::size_t>(deletedFile));
    ASSERT_GE(list()->markedRow(), 0);
    EXPECT_EQ(list()->rows()[static_cast<std::size_t>(list()->markedRow())][col::Name], deletedName);

    // A double click opens the row under the pointer.
    doubleClickShownRow(deletedFile);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).value<FileRow>()[col::Name], deletedName);

    // "Save" hands over the listing and the positions of the rows chosen.
    clickShownRow(other, Qt::ControlModifier);
    std::unique_ptr<QMenu> menu(panel->makeListMenu());
    ASSERT_NE(menu, nullptr);
    menuAction(menu.get(), "Save")->trigger();
    ASSERT_EQ(saveRows.count(), 1);
    const auto rows = saveRows.at(0).at(0).value<std::vector<FileRow>>();
    const auto selected = saveRows.at(0).at(1).value<std::vector<std::size_t>>();
    ASSERT_EQ(selected.size(), 2u);
    std::set<std::string> saved;
    for (std::size_t r : selected) saved.insert(rows.at(r)[col::Name]);
    EXPECT_EQ(saved, (std::set<std::string>{deletedName, otherName}));

    // The filter off: the chosen rows stay chosen, no live file joins them.
    panel->deletedOnlyBox()->setChecked(false);
    std::set<std::string> still;
    for (const auto& name : namesOf(list()->selectedRows())) still.insert(name);
    EXPECT_EQ(still, saved);
    panel->deletedOnlyBox()->setChecked(true);

    // "Save All" saves what is on screen: the deleted files and the folders.
    std::unique_ptr<QMenu> again(panel->makeListMenu());
    ASSERT_NE(again, nullptr);
    menuAction(again.get(), "Save All")->trigger();
    ASSERT_EQ(saveRows.count(), 2);
    const auto all = saveRows.at(1).at(1).value<std::vector<std::size_t>>();
    EXPECT_EQ(all.size(), static_cast<std::size_t>(list()->shownRowCount()));
    for (std::size_t r : all) EXPECT_TRUE(app::shownWhenDeletedOnly(rows.at(r))) << rows.at(r)[col::Name];
}

// The whole way: a deleted file chosen through the filter on a sorted list
// is the one file written, with its bytes.
TEST_F(ResultsDeletedFilterTest, SavingThroughTheFilterWritesExactlyTheChosenFile) {
    salvage::test::TempDir dir;
    const fsys::path destination = dir.path() / "recovered";
    QWidget screen;
    screen.show();
    SaveFlow flow{*context, prompt, &screen};
    flow.setHooks(SaveHooks{[&](QWidget*, const QString&) { return QString::fromStdString(destination); },
                            [](const std::string&) {
                                return platform::ShellOpenResult{true, {}};
                            }});
    scanAndShow();
    QObject::connect(
        panel.get(), &ResultsPanel::saveRowsRequested, &flow,
        [&](std::vector<FileRow> rows, std::vector<std::size_t> selected) { flow.saveRows(state, rows, selected); });
    listFolder(root());
    panel->deletedOnlyBox()->setChecked(true);
    list()->sortByListColumn(col::Size);

    const auto* wanted = volume.find("/deleted root file.txt");
    ASSERT_NE(wanted, nullptr);
    const int shownRow = shownRowStandingFor("deleted root file.txt");
    ASSERT_GE(shownRow, 0) << ::testing::PrintToString(shownNames());
    clickShownRow(shownRow);

    test::DialogDriver driver;
    driver.then("saveBrowse", [&](QWidget* d) {
        test::DialogDriver::type(d, "destinationEdit", QString::fromStdString(destination.string()));
        test::DialogDriver::click(d, "okButton");
    });
    driver.then("openExportFolder", [](QWidget* d) {
        test::DialogDriver::tick(d, "openFolderBox", false);
        test::DialogDriver::click(d, "okButton");
    });
    std::unique_ptr<QMenu> menu(panel->makeListMenu());
    ASSERT_NE(menu, nullptr);
    menuAction(menu.get(), "Save")->trigger();
    ASSERT_TRUE(waitFor([&] { return driver.finished(); }, 20000));
    EXPECT_TRUE(driver.unexpected().empty()) << ::testing::PrintToString(driver.unexpected());

    const auto written = test::filesUnder(destination);
    ASSERT_EQ(written.size(), 1u) << ::testing::PrintToString(written);
    const std::string path = written.begin()->first;
    EXPECT_TRUE(test::standsFor(path, "deleted root file.txt")) << path;
    EXPECT_EQ(test::sha256Of((destination / path).string()), wanted->sha256);
}

}  // namespace
}  // namespace salvage::gui
