// "Find in List": the next row after the marked one whose name holds the
// text, whatever its case, round to the top after the last; a text no name
// holds changes nothing and is said beside the field; the row is hidden
// while the list shows nothing.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "gui/results/file_list_view.h"
#include "results_scan_fixture.h"

namespace salvage::gui {
namespace {

namespace col = results::col;

results::FileRow makeRow(const std::string& name, bool folder = false, bool deleted = false) {
    results::FileRow row;
    row[col::Name] = name;
    row[col::Type] = folder ? "FOLDER" : "File";
    row.entry.folder = folder;
    row.deleted = deleted;
    return row;
}

// The names of the selected rows.
std::vector<std::string> selectedNames(const FileListView& list) {
    std::vector<std::string> names;
    for (std::size_t row : list.selectedRows()) names.push_back(list.rows()[row][col::Name]);
    return names;
}

TEST(FindInList, GoesFromTheMarkedRowToTheNextMatchAndRoundAgain) {
    FileListView list;
    list.setRows({makeRow("Holidays", true), makeRow("notes.txt"), makeRow("holiday.JPG", false, true),
                  makeRow("README.TXT"), makeRow("Überweisung.pdf"), makeRow("Old holiday plan.doc")});
    list.resize(400, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    struct Step {
        const char* what;
        std::function<void()> before;  // may be empty
        QString text;
        bool newText;          // the marked row itself is looked at first
        const char* expected;  // the name found; nullptr: nothing found, selection kept
    };
    const Step steps[] = {
        {"a new text looks at the marked first row", {}, "holiday", true, "Holidays"},
        {"again: the next match, another case", {}, "holiday", false, "holiday.JPG"},
        {"a new text: the marked row counts", {}, "HOLIDAY", true, "holiday.JPG"},
        {"again: a match in the middle of a name", {}, "HOLIDAY", false, "Old holiday plan.doc"},
        {"again from the last match: round to the top", {}, "holiday", false, "Holidays"},
        {"a letter outside ASCII in another case", {}, "üBERWEISUNG", true, "Überweisung.pdf"},
        {"a single match", {}, "readme", true, "README.TXT"},
        {"a single match found again from itself", {}, "readme", false, "README.TXT"},
        {"a text no name holds", {}, "zzz", true, nullptr},
        {"an empty text", {}, "", true, nullptr},
        // Descending by name: Überweisung, notes, holiday.JPG, README, Old holiday plan, Holidays.
        {"without a mark: the first on screen after sorting",
         [&] {
             list.sortByListColumn(col::Name);
             list.sortByListColumn(col::Name);
             list.setCurrentIndex({});
         },
         "holiday", true, "holiday.JPG"},
        {"sorted: the next on screen", {}, "holiday", false, "Old holiday plan.doc"},
        {"sorted: the last on screen", {}, "holiday", false, "Holidays"},
        {"sorted: round to the top", {}, "holiday", false, "holiday.JPG"},
        // Deleted only: holiday.JPG and the folder Holidays are left.
        {"rows the filter hides are passed over",
         [&] {
             list.setDeletedOnly(true);
             list.setCurrentIndex({});
         },
         "o", true, "holiday.JPG"},
        {"filtered: the next match shown", {}, "o", false, "Holidays"},
    };
    // The mark on the first row, as focus puts it there.
    list.setCurrentIndex(list.indexOfRow(0));
    std::vector<std::string> selected = selectedNames(list);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.before) {
            step.before();
            selected = selectedNames(list);
        }
        const int row = list.findNextName(step.text, step.newText);
        if (!step.expected) {
            EXPECT_EQ(row, -1);
            EXPECT_EQ(selectedNames(list), selected);
            continue;
        }
        ASSERT_GE(row, 0);
        EXPECT_EQ(list.rows()[static_cast<std::size_t>(row)][col::Name], step.expected);
        EXPECT_EQ(list.markedRow(), row);
        selected = selectedNames(list);
        EXPECT_EQ(selected, std::vector<std::string>{step.expected});
        EXPECT_TRUE(
            list.viewport()->rect().intersects(list.visualRect(list.indexOfRow(static_cast<std::size_t>(row)))));
    }
}

TEST(FindInList, AMatchFarDownIsScrolledIntoView) {
    FileListView list;
    std::vector<results::FileRow> rows;
    for (int i = 0; i < 300; ++i) rows.push_back(makeRow("file" + std::to_string(i) + ".bin"));
    rows.push_back(makeRow("needle.txt"));
    list.setRows(std::move(rows));
    list.resize(400, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const int row = list.findNextName("NEEDLE");
    ASSERT_EQ(row, 300);
    EXPECT_TRUE(list.viewport()->rect().contains(list.visualRect(list.indexOfRow(300))));
}

using ResultsFindInListTest = ResultsScanFixture;

TEST_F(ResultsFindInListTest, TheFieldAndButtonFindAndSayWhenNothingMatches) {
    // Nothing listed yet: no find row.
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    EXPECT_FALSE(panel->findRow()->isVisible());

    scanAndShow();
    listFolder(folderItem("/Documents/Letters"));
    ASSERT_TRUE(panel->findRow()->isVisible());
    FileListView* list = panel->fileList();
    QLineEdit* field = panel->findField();
    EXPECT_FALSE(panel->findButton()->isEnabled());

    // Typed and Enter pressed: the file is selected.
    field->setFocus();
    field->setText(QStringLiteral("üBERW"));
    EXPECT_TRUE(panel->findButton()->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(list->markedRow(), rowNamed("Überweisung.pdf"));
    EXPECT_TRUE(panel->findResultLabel()->text().isEmpty());

    // The button repeats; the only match stays selected.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("LETTER1"));
    QTest::mouseClick(panel->findButton(), Qt::LeftButton);
    ASSERT_GE(rowNamed("letter1.txt"), 0);
    EXPECT_EQ(list->markedRow(), rowNamed("letter1.txt"));
    QTest::mouseClick(panel->findButton(), Qt::LeftButton);
    EXPECT_EQ(list->markedRow(), rowNamed("letter1.txt"));
    EXPECT_EQ(list->selectedRows(), std::vector<std::size_t>{static_cast<std::size_t>(rowNamed("letter1.txt"))});

    // Nothing matches: one line says so, the selection stays.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("zzz"));
    QTest::mouseClick(panel->findButton(), Qt::LeftButton);
    EXPECT_EQ(panel->findResultLabel()->text(), QStringLiteral("No name in the list contains \"zzz\"."));
    EXPECT_EQ(list->markedRow(), rowNamed("letter1.txt"));
    screenshot(panel.get(), "find_in_list.png");
    // Another text forgets the answer.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_TRUE(panel->findResultLabel()->text().isEmpty());

    // A folder of live files with only deleted ones shown: nothing on screen, no find row.
    listFolder(folderItem("/My Music"));
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_TRUE(panel->findRow()->isVisible());
    panel->deletedOnlyBox()->setChecked(true);
    EXPECT_FALSE(panel->findRow()->isVisible());
    EXPECT_EQ(panel->findInList(), -1);
    panel->deletedOnlyBox()->setChecked(false);
    EXPECT_TRUE(panel->findRow()->isVisible());

    // Emptied with the results: hidden again.
    panel->clear();
    EXPECT_FALSE(panel->findRow()->isVisible());
}

}  // namespace
}  // namespace salvage::gui
