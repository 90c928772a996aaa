// The file list of the results: what selecting a folder lists (deleted
// entries marked), sorting, the hidden columns, the keyboard and focus rules,
// double clicks and the context menus, and the populate window.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "gui/results/file_list_view.h"
#include "gui/results/populate_window.h"
#include "gui/results/results_tree_view.h"
#include "results/list_sort.h"
#include "results_scan_fixture.h"
#include "screenshot.h"

namespace salvage::gui {
namespace {

using results::FileRow;
using results::TreeItem;
namespace col = results::col;

// Without a long name FAT keeps the 8.3 name; a deleted entry lost its first
// letter ('_' stands in its place).
bool sameName(const std::string& listed, const salvage::test::ManifestEntry& file) {
    auto upper = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string want = file.name();
    if (upper(listed) == upper(want)) return true;
    return file.deleted && listed.size() == want.size() && listed[0] == '_' &&
           upper(listed.substr(1)) == upper(want.substr(1));
}

QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QString() : a->text());
    return texts;
}

QAction* menuAction(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

using ResultsFileListTest = ResultsScanFixture;

TEST_F(ResultsFileListTest, SelectingAFolderListsItsFilesWithDeletedOnesMarked) {
    scanAndShow();
    QSignalSpy finished(panel.get(), &ResultsPanel::populateFinished);
    // Listing the parent first names the folder from its directory entry.
    listFolder(folderItem("/Documents"));
    const TreeItem drafts = folderItem("/Documents/Old Drafts");
    listFolder(drafts);
    ASSERT_EQ(finished.count(), 2);
    FileListView* list = panel->fileList();
    const auto& rows = list->rows();

    // The sub-folder first, then every file of the folder with its size.
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(rows[0].isFolder());
    EXPECT_EQ(rows[0][col::Name], "Archive");
    std::size_t files = 0;
    for (const auto& e : volume.entries) {
        if (e.folder || e.parentPath() != "/Documents/Old Drafts") continue;
        ++files;
        SCOPED_TRACE(e.path);
        int found = -1;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (!rows[i].isFolder() && sameName(rows[i][col::Name], e)) found = static_cast<int>(i);
        ASSERT_GE(found, 0) << "not listed";
        const FileRow& row = rows[static_cast<std::size_t>(found)];
        EXPECT_EQ(row[col::Size], std::to_string(e.size));
        EXPECT_TRUE(row.deleted);
        // Marked on screen: greyed and in italics, with a tip.
        const QModelIndex name = list->model()->index(found, col::Name);
        EXPECT_TRUE(name.data(Qt::ForegroundRole).isValid());
        EXPECT_TRUE(name.data(Qt::FontRole).value<QFont>().italic());
        EXPECT_EQ(name.data(Qt::ToolTipRole).toString(), "Deleted");
        EXPECT_FALSE(name.data(Qt::DecorationRole).value<QIcon>().isNull());
    }
    EXPECT_EQ(files, 3u);
    EXPECT_EQ(panel->statusText().toStdString(), "( " + tree().text(drafts) + " )    3 Files, 1 Folders");
    EXPECT_EQ(finished.at(1).at(0).toULongLong(), 3u);

    // A live file is not marked.
    listFolder(folderItem("/DCIM/100CANON"));
    const int live = rowNamed("IMG_0001.JPG");
    ASSERT_GE(live, 0);
    EXPECT_FALSE(list->rows()[static_cast<std::size_t>(live)].deleted);
    EXPECT_FALSE(list->model()->index(live, col::Name).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(list->rows()[static_cast<std::size_t>(live)][col::Type], "Image File");
    list->setFocus();
    screenshot(panel.get(), "file_list_deleted.png");
}

// frag_b.bin was deleted and a later file took its clusters: the list says
// so with a warning icon and a tip, so nobody trusts what comes back of it.
TEST_F(ResultsFileListTest, ADeletedFileWhoseClustersWereTakenIsMarkedOverwritten) {
    scanAndShow();
    listFolder(tree().firstItem());
    FileListView* list = panel->fileList();
    bool sawOther = false, sawFragB = false;
    for (std::size_t i = 0; i < list->rows().size(); ++i) {
        const FileRow& row = list->rows()[i];
        if (row.isFolder()) continue;
        const QModelIndex name = list->model()->index(static_cast<int>(i), col::Name);
        QString shown = QString::fromStdString(row[col::Name]).toLower();
        // A deleted entry without a long name lost its first letter.
        const bool fragB = shown.endsWith("rag_b.bin") && shown.size() == 10;
        sawFragB = sawFragB || fragB;
        SCOPED_TRACE(row[col::Name]);
        EXPECT_EQ(row.overwritten, fragB);
        if (fragB) {
            EXPECT_TRUE(name.data(Qt::ToolTipRole).toString().contains("overwritten"));
            EXPECT_FALSE(name.data(Qt::DecorationRole).value<QIcon>().isNull());
        } else if (row.deleted) {
            sawOther = true;
            EXPECT_EQ(name.data(Qt::ToolTipRole).toString(), "Deleted");
        }
    }
    EXPECT_TRUE(sawOther);
    EXPECT_TRUE(sawFragB) << "frag_b.bin is listed";
}

// The fixture's photos are made-up bytes: the Check column calls each of
// them damaged in words and with a mark, deleted or not, so a damaged file
// is told from a deleted one by more than its colour; a type without a check
// says so, and a folder shows nothing there.
TEST_F(ResultsFileListTest, TheCheckColumnMarksAndExplainsEachFilesCheck) {
    scanAndShow();
    listFolder(folderItem("/DCIM/100CANON"));
    FileListView* list = panel->fileList();
    const int checkColumn = list->checkColumn();
    EXPECT_EQ(list->model()->headerData(checkColumn, Qt::Horizontal).toString(), "Check");
    EXPECT_FALSE(list->header()->isSectionHidden(checkColumn));
    EXPECT_GT(list->columnWidth(checkColumn), 0);
    bool sawDeleted = false;
    for (std::size_t i = 0; i < list->rows().size(); ++i) {
        const FileRow& row = list->rows()[i];
        SCOPED_TRACE(row[col::Name]);
        ASSERT_EQ(row.check, formats::FileCheck::Damaged);
        const QModelIndex cell = list->model()->index(static_cast<int>(i), checkColumn);
        EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), "Damaged");
        EXPECT_FALSE(cell.data(Qt::DecorationRole).value<QIcon>().isNull());
        EXPECT_TRUE(cell.data(Qt::ToolTipRole).toString().startsWith("Damaged: "));
        sawDeleted = sawDeleted || row.deleted;
    }
    EXPECT_TRUE(sawDeleted);

    listFolder(tree().firstItem());
    bool sawUnchecked = false, sawFolder = false;
    for (std::size_t i = 0; i < list->rows().size(); ++i) {
        const FileRow& row = list->rows()[i];
        const QModelIndex cell = list->model()->index(static_cast<int>(i), checkColumn);
        if (row.isFolder()) {
            sawFolder = true;
            EXPECT_TRUE(cell.data(Qt::DisplayRole).toString().isEmpty());
        } else if (row[col::Name] == "SETUP.LOG") {
            sawUnchecked = true;
            EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), "Not checked");
            EXPECT_TRUE(cell.data(Qt::ToolTipRole).toString().startsWith("Not checked: "));
        }
    }
    EXPECT_TRUE(sawUnchecked);
    EXPECT_TRUE(sawFolder);
    // Sorted by the check, ascending, the damaged files come first.
    list->sortByListColumn(checkColumn);
    EXPECT_EQ(list->rows().front().check, formats::FileCheck::Damaged);
}

TEST_F(ResultsFileListTest, HeaderClicksSortAscendingThenReversed) {
    scanAndShow();
    listFolder(root());
    FileListView* list = panel->fileList();
    ASSERT_GT(list->rowCount(), 5);
    QSignalSpy sorted(list, &FileListView::sorted);
    QHeaderView* header = list->header();
    const QPoint sizeHeader(header->sectionViewportPosition(col::Size) + 5, header->height() / 2);

    auto sizesOrdered = [&](bool ascending) {
        const auto& rows = list->rows();
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const int order = results::compareListCells(rows[i - 1][col::Size], rows[i][col::Size]);
            if (ascending ? order > 0 : order < 0) return false;
        }
        return true;
    };
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeHeader);
    ASSERT_EQ(sorted.count(), 1);
    EXPECT_EQ(sorted.at(0).at(0).toInt(), static_cast<int>(col::Size));
    EXPECT_TRUE(sorted.at(0).at(1).toBool());
    EXPECT_TRUE(sizesOrdered(true));
    // Numbers, not text: 700 comes before 1200.
    EXPECT_LT(rowNamed("README.TXT"), rowNamed("SETUP.LOG"));

    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeHeader);
    ASSERT_EQ(sorted.count(), 2);
    EXPECT_FALSE(sorted.at(1).at(1).toBool());
    EXPECT_TRUE(sizesOrdered(false));
    EXPECT_GT(rowNamed("README.TXT"), rowNamed("SETUP.LOG"));

    // Another column starts ascending again.
    list->sortByListColumn(col::Name);
    EXPECT_TRUE(list->sortAscending());
}

TEST_F(ResultsFileListTest, HiddenColumnsStayHiddenAndCtrlPlusFitsTheVisibleOnes) {
    scanAndShow();
    listFolder(root());
    FileListView* list = panel->fileList();
    const int columns = list->model()->columnCount();
    ASSERT_EQ(columns, 13);  // the FAT list's 11, the size in KB/MB and the check
    ASSERT_EQ(list->unitSizeColumn(), 11);
    ASSERT_EQ(list->checkColumn(), 12);
    for (int c = 0; c < columns; ++c) {
        const bool hidden = c > static_cast<int>(col::Time) && c != list->unitSizeColumn() && c != list->checkColumn();
        EXPECT_EQ(list->columnWidth(c) == 0, hidden) << c;
        if (hidden) {
            EXPECT_EQ(list->header()->sectionResizeMode(c), QHeaderView::Fixed) << c;
        }
    }
    // A width asked for a hidden column is undone.
    list->setColumnWidth(col::SelfCluster, 120);
    ASSERT_TRUE(waitFor([&] { return list->columnWidth(col::SelfCluster) == 0; }));

    list->setColumnWidth(col::Name, 40);
    QTest::keyClick(list, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_GT(list->columnWidth(col::Name), 40);
    EXPECT_EQ(list->columnWidth(col::SelfCluster), 0);
    // Without the keypad, "+" does not fit.
    list->setColumnWidth(col::Name, 40);
    QTest::keyClick(list, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(list->columnWidth(col::Name), 40);
}

// One session shows the lists of several file systems in turn (Back, then a
// Basic Search of another volume): each list shows Name, Type, Size, the size
// in units, Date and Time, in that order, whatever list came before.
TEST(FileListColumns, EveryListKindShowsItsDateAfterAnother) {
    FileListView list;
    list.resize(900, 300);
    list.show();
    const results::FileListColumns* kinds[] = {&results::fatListColumns(), &results::entryListColumns(),
                                               &results::fatListColumns(), &results::entryListColumns(),
                                               &results::entryListColumns(), &results::fatListColumns()};
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        SCOPED_TRACE(i);
        list.setColumns(*kinds[i]);
        QHeaderView* header = list.header();
        const int shown[] = {static_cast<int>(col::Name), static_cast<int>(col::Type), static_cast<int>(col::Size),
                             list.unitSizeColumn(), static_cast<int>(col::Date), static_cast<int>(col::Time)};
        for (std::size_t k = 0; k < std::size(shown); ++k) {
            EXPECT_FALSE(header->isSectionHidden(shown[k])) << shown[k];
            EXPECT_GT(list.columnWidth(shown[k]), 0) << shown[k];
            if (k > 0) {
                EXPECT_LT(header->visualIndex(shown[k - 1]), header->visualIndex(shown[k])) << shown[k];
            }
        }
        EXPECT_FALSE(header->isSectionHidden(list.checkColumn()));
        for (int c = 0; c < list.model()->columnCount(); ++c)
            if (c > static_cast<int>(col::Time) && c != list.unitSizeColumn() && c != list.checkColumn()) {
                EXPECT_TRUE(header->isSectionHidden(c)) << c;
            }
    }
}

// A first look at a folder: next to the exact byte count each file shows
// its size in KB or MB, the deleted files are explained under the list, and
// names read as the volume's owner wrote them.
TEST_F(ResultsFileListTest, SizesInUnitsBesideTheBytesAndALegendOfTheDeletedMarks) {
    scanAndShow();
    listFolder(root());
    FileListView* list = panel->fileList();
    QHeaderView* header = list->header();
    const int units = list->unitSizeColumn();
    EXPECT_EQ(list->model()->headerData(units, Qt::Horizontal).toString(), "Approx. Size");
    EXPECT_EQ(header->visualIndex(units), header->visualIndex(col::Size) + 1);
    EXPECT_FALSE(header->isSectionHidden(units));
    EXPECT_GT(list->columnWidth(units), 0);

    struct Case {
        const char* name;
        const char* bytes;
        const char* inUnits;
    } cases[] = {
        {"README.TXT", "700", "700 Byte"},
        {"report.docx", "9000", "8.79 KB"},
        {"frag_a.bin", "4096", "4.00 KB"},
        {"DCIM", "", ""},  // a folder row
    };
    for (const auto& c : cases) {
        const int row = rowNamed(c.name);
        ASSERT_GE(row, 0) << c.name;
        EXPECT_EQ(list->model()->index(row, col::Size).data().toString(), c.bytes) << c.name;
        EXPECT_EQ(list->model()->index(row, units).data().toString(), c.inUnits) << c.name;
    }

    // Sorting by the size in units goes by the bytes: as text "1.17 KB"
    // would come before "700 Byte".
    list->sortByListColumn(units);
    EXPECT_LT(rowNamed("README.TXT"), rowNamed("SETUP.LOG"));
    EXPECT_LT(rowNamed("SETUP.LOG"), rowNamed("frag_a.bin"));

    // Under the list: the filter, off, and what grey italics and the warning
    // sign mean.
    EXPECT_TRUE(panel->deletedOnlyBox()->isVisible());
    EXPECT_FALSE(panel->deletedOnlyBox()->isChecked());
    EXPECT_TRUE(panel->legend()->isVisible());
    QStringList legend;
    for (const QLabel* label : panel->legend()->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) legend << label->text();
        if (label->text() == "Grey italic names") {
            EXPECT_TRUE(label->font().italic());
        }
    }
    EXPECT_EQ(legend.join(" "),
              "Grey italic names are deleted files; deleted and partly overwritten: will not come back whole; "
              "damaged");

    list->sortByListColumn(col::Name);
    list->setFocus();
    panel->resize(1000, 480);
    EXPECT_TRUE(test::saveScreenshotIfAsked(panel.get(), "results_sizes_and_deleted.png"));
}

// The FAT reader names a file without a long name from its 8.3 entry and
// the entry's case flags; the list shows that name, not the 8.3 form kept
// in the hidden SFN column.
TEST_F(ResultsFileListTest, NamesShowAsTheReaderGaveThemNotInTheirShortForm) {
    scanAndShow();
    listFolder(folderItem("/Documents"));
    listFolder(folderItem("/Documents/Letters"));
    FileListView* list = panel->fileList();
    const int letter = rowNamed("letter1.txt");
    ASSERT_GE(letter, 0);
    const std::string shortName = list->rows()[static_cast<std::size_t>(letter)][col::SFN];
    EXPECT_NE(shortName, "letter1.txt");
    EXPECT_EQ(QString::fromStdString(shortName).toLower().remove(' ').remove('.'), "letter1txt");
    for (bool deletedOnly : {false, true}) {
        list->setDeletedOnly(deletedOnly);
        for (std::size_t i = 0; i < list->rows().size(); ++i) {
            const QModelIndex shown = list->indexOfRow(i, col::Name);
            if (!shown.isValid()) continue;
            EXPECT_EQ(shown.data().toString().toStdString(), list->rows()[i][col::Name]) << i;
        }
    }
    list->setDeletedOnly(false);
    EXPECT_EQ(list->indexOfRow(static_cast<std::size_t>(letter), col::Name).data().toString(), "letter1.txt");
}

TEST_F(ResultsFileListTest, FocusSelectsTheMarkedRowOrTheFirst) {
    scanAndShow();
    listFolder(root());
    FileListView* list = panel->fileList();
    list->activateWindow();
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitFor([&] { return list->hasFocus(); }));
    EXPECT_EQ(list->selectedRows(), std::vector<std::size_t>{0});
    EXPECT_EQ(list->markedRow(), 0);

    // The mark moves to row 3; the selection is cleared; focus comes back.
    list->selectionModel()->setCurrentIndex(list->model()->index(3, 0), QItemSelectionModel::NoUpdate);
    list->clearSelection();
    panel->resultsTree()->setFocus();
    ASSERT_TRUE(waitFor([&] { return !list->hasFocus(); }));
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitFor([&] { return list->hasFocus(); }));
    EXPECT_EQ(list->selectedRows(), std::vector<std::size_t>{3});
}

TEST_F(ResultsFileListTest, DoubleClickOpensAFileAndSelectsAFoldersItem) {
    scanAndShow();
    listFolder(folderItem("/Documents"));
    FileListView* list = panel->fileList();
    QSignalSpy opened(panel.get(), &ResultsPanel::openRequested);

    const int letters = rowNamed("Letters");
    ASSERT_GE(letters, 0);
    EXPECT_EQ(list->rows()[static_cast<std::size_t>(letters)][col::Type], "FOLDER");
    const QRect rect = list->visualRect(list->model()->index(letters, col::Name));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(waitFor([&] { return !panel->populateRunning(); }));
    EXPECT_EQ(panel->resultsTree()->selectedTreeItem(), folderItem("/Documents/Letters"));
    EXPECT_EQ(opened.count(), 0);
    // An 8.3 name without a long name is listed in the case it was written
    // in (the entry's lower-case flags).
    const int letter = rowNamed("letter1.txt");
    ASSERT_GE(letter, 0);
    const QRect fileRect = list->visualRect(list->model()->index(letter, col::Name));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, fileRect.center());
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).value<FileRow>()[col::Name], "letter1.txt");
    EXPECT_EQ(opened.at(0).at(0).value<FileRow>()[col::Size], "900");
}

TEST_F(ResultsFileListTest, AFolderRowKeepsItsItemThroughSortingAndTheDeletedFilter) {
    scanAndShow();
    listFolder(folderItem("/Documents"));
    FileListView* list = panel->fileList();
    const auto& rows = list->rows();
    const auto letters = static_cast<std::size_t>(rowNamed("Letters"));
    ASSERT_LT(letters, rows.size());
    // The item is the row's field; the hidden column shows it, no cell holds it.
    EXPECT_EQ(rows[letters].folderItem, folderItem("/Documents/Letters"));
    EXPECT_TRUE(rows[letters][col::TreeItem].empty());
    EXPECT_EQ(list->indexOfRow(letters, col::TreeItem).data().toString(),
              QString::number(folderItem("/Documents/Letters")));

    // Sorted by name both ways and by the item column, then only deleted
    // entries shown: the folder row still goes to its own folder.
    list->sortByListColumn(col::Name);
    list->sortByListColumn(col::Name);
    ASSERT_FALSE(list->sortAscending());
    list->sortByListColumn(static_cast<int>(col::TreeItem));
    list->setDeletedOnly(true);
    const int moved = rowNamed("Letters");
    ASSERT_GE(moved, 0);
    EXPECT_EQ(list->rows()[static_cast<std::size_t>(moved)].folderItem, folderItem("/Documents/Letters"));
    const QModelIndex shown = list->indexOfRow(static_cast<std::size_t>(moved), col::Name);
    ASSERT_TRUE(shown.isValid());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(shown).center());
    ASSERT_TRUE(waitFor([&] { return !panel->populateRunning(); }));
    EXPECT_EQ(panel->resultsTree()->selectedTreeItem(), folderItem("/Documents/Letters"));
}

TEST_F(ResultsFileListTest, ContextMenusAskForOpeningAndSaving) {
    scanAndShow();
    listFolder(root());
    FileListView* list = panel->fileList();
    QSignalSpy opened(panel.get(), &ResultsPanel::openRequested);
    QSignalSpy saveRows(panel.get(), &ResultsPanel::saveRowsRequested);
    QSignalSpy saveTree(panel.get(), &ResultsPanel::saveTreeRequested);

    // No row selected: no list menu.
    list->clearSelection();
    EXPECT_EQ(panel->makeListMenu(), nullptr);

    const int report = rowNamed("report.docx");
    const int readme = rowNamed("README.TXT");
    ASSERT_GE(report, 0);
    ASSERT_GE(readme, 0);
    list->selectionModel()->select(list->model()->index(report, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->selectionModel()->select(list->model()->index(readme, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->selectionModel()->setCurrentIndex(list->model()->index(report, 0), QItemSelectionModel::NoUpdate);

    std::unique_ptr<QMenu> menu(panel->makeListMenu());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTexts(menu.get()), (QStringList{"Open", "", "Save", "Save All"}));

    menuAction(menu.get(), "Open")->trigger();
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).value<FileRow>()[col::Type], "Microsoft Word File");

    menuAction(menu.get(), "Save")->trigger();
    ASSERT_EQ(saveRows.count(), 1);
    const auto rows = saveRows.at(0).at(0).value<std::vector<FileRow>>();
    const auto selected = saveRows.at(0).at(1).value<std::vector<std::size_t>>();
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(list->rowCount()));
    EXPECT_EQ(selected,
              (std::vector<std::size_t>{std::size_t(std::min(report, readme)), std::size_t(std::max(report, readme))}));

    menuAction(menu.get(), "Save All")->trigger();
    ASSERT_EQ(saveRows.count(), 2);
    EXPECT_EQ(saveRows.at(1).at(1).value<std::vector<std::size_t>>().size(), rows.size());
    EXPECT_EQ(list->selectedRows().size(), rows.size());

    // The tree's menu saves the checked tree; not while a scan runs.
    std::unique_ptr<QMenu> treeMenu(panel->makeTreeMenu());
    ASSERT_NE(treeMenu, nullptr);
    EXPECT_EQ(menuTexts(treeMenu.get()), QStringList{"Save"});
    treeMenu->actions().front()->trigger();
    EXPECT_EQ(saveTree.count(), 1);
    panel->setScanRunning(true);
    EXPECT_EQ(panel->makeTreeMenu(), nullptr);
}

TEST_F(ResultsFileListTest, RootSelectedAgainIsNotListedAgainButOtherFoldersAre) {
    scanAndShow();
    QSignalSpy finished(panel.get(), &ResultsPanel::populateFinished);
    const TreeItem music = folderItem("/My Music");
    listFolder(music);
    listFolder(root());
    listFolder(root());
    EXPECT_EQ(finished.count(), 2);
    EXPECT_EQ(panel->resultsTree()->selectedTreeItem(), root());
    listFolder(music);
    listFolder(music);
    EXPECT_EQ(finished.count(), 4);
    EXPECT_EQ(panel->fileList()->rowCount(), 2);
    // The populate window was shown and is hidden again; the tree is usable.
    ASSERT_NE(panel->populateWindow(), nullptr);
    EXPECT_FALSE(panel->populateWindow()->isVisible());
    EXPECT_TRUE(panel->resultsTree()->isEnabled());
    EXPECT_TRUE(panel->fileList()->isEnabled());
}

TEST_F(ResultsFileListTest, CancelKeepsTheRowsListedSoFarAndFreesTheScreen) {
    scanAndShow();
    listFolder(root());
    const auto all = panel->fileList()->rows();
    listFolder(folderItem("/DCIM"));

    QSignalSpy finished(panel.get(), &ResultsPanel::populateFinished);
    panel->resultsTree()->selectTreeItem(root());
    ASSERT_TRUE(panel->populateRunning());
    ASSERT_TRUE(panel->populateWindow()->isVisible());
    EXPECT_FALSE(panel->resultsTree()->isEnabled());
    // Whether the listing ends before or after the cancel, the list shows a
    // beginning of the folder's rows and the screen is usable again.
    panel->populateWindow()->cancelButton()->click();
    EXPECT_FALSE(panel->populateWindow()->isVisible());
    ASSERT_TRUE(waitFor([&] { return !panel->populateRunning(); }));
    ASSERT_EQ(finished.count(), 1);
    const auto& rows = panel->fileList()->rows();
    ASSERT_LE(rows.size(), all.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i][col::Name], all[i][col::Name]) << i;
    if (rows.size() < all.size()) {
        EXPECT_TRUE(finished.at(0).at(1).toBool());
    }
    EXPECT_TRUE(panel->resultsTree()->isEnabled());
    EXPECT_TRUE(panel->fileList()->isEnabled());
}

TEST_F(ResultsFileListTest, ClearingDuringAListingDropsItsRows) {
    scanAndShow();
    QSignalSpy finished(panel.get(), &ResultsPanel::populateFinished);
    panel->resultsTree()->selectTreeItem(folderItem("/DCIM"));
    ASSERT_TRUE(panel->populateRunning());
    panel->clear();
    EXPECT_FALSE(panel->populateRunning());
    EXPECT_FALSE(panel->populateWindow()->isVisible());
    EXPECT_TRUE(panel->resultsTree()->isEnabled());
    EXPECT_EQ(panel->resultsTree()->topLevelItemCount(), 0);
    // What the stopped listing posted never reaches the list.
    QTest::qWait(50);
    EXPECT_EQ(panel->fileList()->rowCount(), 0);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(panel->statusText().isEmpty());

    // Attached again, it lists as before.
    panel->attach(&state);
    listFolder(folderItem("/My Music"));
    EXPECT_EQ(panel->fileList()->rowCount(), 2);
}

// exFAT and NTFS folders come with their own list: more hidden columns,
// files from the records the scan collected.
struct OtherFileSystemCase {
    const char* image;
    const char* fileSystem;
    const char* folder;  // holds live and deleted files
};

class ResultsOtherFileSystemTest : public ResultsScanFixture,
                                   public ::testing::WithParamInterface<OtherFileSystemCase> {
protected:
    ResultsOtherFileSystemTest() : ResultsScanFixture(GetParam().image, GetParam().fileSystem) {}
};

TEST_P(ResultsOtherFileSystemTest, ListsAFolderInTheirListWithSizesAndDeletedMarks) {
    scanAndShow();
    FileListView* list = panel->fileList();
    ASSERT_EQ(list->model()->columnCount(), 14);  // the list's 12, the size in KB/MB and the check
    ASSERT_EQ(list->unitSizeColumn(), 12);
    ASSERT_EQ(list->checkColumn(), 13);
    for (int c = 0; c < 14; ++c)
        EXPECT_EQ(list->columnWidth(c) == 0, c > static_cast<int>(col::Time) && c != 12 && c != 13) << c;
    EXPECT_EQ(list->header()->visualIndex(12), list->header()->visualIndex(col::Size) + 1);

    const std::string folder = GetParam().folder;
    listFolder(folderItem(folder));
    std::size_t checked = 0, deleted = 0;
    for (const auto& e : volume.entries) {
        // exFAT may reuse an overwritten file's entry.
        if (e.folder || e.parentPath() != folder || e.overwritten) continue;
        SCOPED_TRACE(e.path);
        const int row = rowNamed(e.name());
        ASSERT_GE(row, 0) << "not listed";
        const FileRow& listed = list->rows()[static_cast<std::size_t>(row)];
        EXPECT_EQ(listed[col::Size], std::to_string(e.size));
        EXPECT_EQ(listed.deleted, e.deleted);
        EXPECT_EQ(list->model()->index(row, col::Name).data(Qt::ForegroundRole).isValid(), e.deleted);
        ++checked;
        deleted += e.deleted;
    }
    EXPECT_GT(checked, deleted);
    EXPECT_GT(deleted, 0u);
}

INSTANTIATE_TEST_SUITE_P(Images, ResultsOtherFileSystemTest,
                         ::testing::Values(OtherFileSystemCase{"exfat", "exFAT", "/DCIM/100MEDIA"},
                                           OtherFileSystemCase{"ntfs", "NTFS", "/Pictures"}),
                         [](const auto& info) { return std::string(info.param.image); });

// NTFS keeps its own files ("$MFT", "$LogFile", ..., "$Extend") in the root:
// the list leaves them out until "Show system files" is ticked and lists
// them at once when it is (the save follows the same rule: SaveCliSystemFiles).
class ResultsSystemFilesTest : public ResultsScanFixture {
protected:
    ResultsSystemFilesTest() : ResultsScanFixture("ntfs", "NTFS") {}
};

TEST_F(ResultsSystemFilesTest, ShownOnlyWhileTheToggleIsTicked) {
    scanAndShow();
    QCheckBox* box = panel->systemFilesBox();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    listFolder(root());
    const std::vector<std::string> own = {"$MFT", "$LogFile", "$Bitmap", "$Extend"};
    auto shownOwn = [&] {
        std::size_t n = 0;
        for (const auto& name : own) n += rowNamed(name) >= 0;
        return n;
    };
    EXPECT_EQ(shownOwn(), 0u);
    ASSERT_GE(rowNamed("small.txt"), 0);
    const int userRows = panel->fileList()->rowCount();
    // The tree leaves the "$Extend" folder out with them.
    ResultsTreeView* view = panel->resultsTree();
    view->flushNotices();
    const results::TreeItem extend = state.records.tree.findChild(root(), "$Extend");
    ASSERT_NE(extend, results::kNoItem);
    ASSERT_NE(view->widgetItem(extend), nullptr);
    EXPECT_TRUE(view->widgetItem(extend)->isHidden());
    const results::TreeItem pictures = state.records.tree.findChild(root(), "Pictures");
    ASSERT_NE(pictures, results::kNoItem);
    EXPECT_FALSE(view->widgetItem(pictures)->isHidden());

    box->setChecked(true);
    ASSERT_TRUE(waitFor([&] { return !panel->populateRunning() && shownOwn() == own.size(); }));
    EXPECT_TRUE(state.showSystemFiles.load());
    EXPECT_GT(panel->fileList()->rowCount(), userRows);
    EXPECT_FALSE(view->widgetItem(extend)->isHidden());

    box->setChecked(false);
    ASSERT_TRUE(waitFor([&] { return !panel->populateRunning() && shownOwn() == 0; }));
    EXPECT_EQ(panel->fileList()->rowCount(), userRows);
    EXPECT_FALSE(state.showSystemFiles.load());
    EXPECT_TRUE(view->widgetItem(extend)->isHidden());
    EXPECT_FALSE(view->widgetItem(pictures)->isHidden());
}

TEST(PopulateWindow, DotsTurnEveryTwoTicksAndOnlyCancelHidesIt) {
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    PopulateWindow window(&owner);
    QSignalSpy cancelled(&window, &PopulateWindow::cancelRequested);
    window.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), "Populating List Items, Please wait....");

    std::vector<int> lit;
    for (int i = 0; i < 7; ++i) {
        lit.push_back(window.litDot());
        window.tick();
    }
    EXPECT_EQ(lit, (std::vector<int>{0, 0, 1, 1, 2, 2, 0}));

    QTest::keyClick(&window, Qt::Key_Escape);
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(cancelled.count(), 0);

    QTest::mouseClick(window.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(cancelled.count(), 1);
}

TEST(PopulateWindow, EnterOnCancelCancels) {
    PopulateWindow window;
    QSignalSpy cancelled(&window, &PopulateWindow::cancelRequested);
    window.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    window.cancelButton()->setFocus();
    ASSERT_TRUE(waitFor([&] { return window.cancelButton()->hasFocus(); }));
    QTest::keyClick(window.cancelButton(), Qt::Key_Return);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace salvage::gui
