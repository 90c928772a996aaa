#include "app/results_rules.h"

#include <gtest/gtest.h>

namespace salvage::app {
namespace {

// The name is kept twice, as a text column and in the entry, and the folder mark is derived from
// the type, so the two sides of a row agree. Only the exact text "FOLDER" makes a folder.
results::FileRow row(const std::string& type, const std::string& treeItem = "") {
    results::FileRow r;
    r[results::col::Name] = "x";
    r[results::col::Type] = type;
    r[results::col::TreeItem] = treeItem;
    r.entry.name = "x";
    r.entry.folder = type == "FOLDER";
    return r;
}

// Both conditions have to hold before a listing is skipped; either one alone still lists again.
TEST(ResultsRules, OnlyRootSelectedAgainIsNotListedAgain) {
    EXPECT_FALSE(listsAgain(/*isFirstRootItem=*/true, /*isLastPopulatedItem=*/true));
    EXPECT_TRUE(listsAgain(true, false));
    EXPECT_TRUE(listsAgain(false, true));  // any other folder is listed again
    EXPECT_TRUE(listsAgain(false, false));
}

// The type is compared exactly, including its case: "folder" counts as a file type and is opened.
// An empty type leads to no action.
TEST(ResultsRules, RowActivationByType) {
    struct Case {
        const char* type;
        RowActivation want;
    };
    // Type names that end in another word than "File" are still files.
    for (const Case& c : {Case{"FOLDER", RowActivation::SelectFolder}, Case{"", RowActivation::Nothing},
                          Case{"Image File", RowActivation::OpenFile}, Case{"Text file", RowActivation::OpenFile},
                          Case{"XML Document", RowActivation::OpenFile}, Case{"File", RowActivation::OpenFile},
                          Case{"folder", RowActivation::OpenFile}}) {
        EXPECT_EQ(rowActivation(row(c.type)), c.want) << c.type;
    }
}

TEST(ResultsRules, FolderRowItemIsTheRowsTypedItemNeverItsCell) {
    results::FileRow folder = row("FOLDER");
    folder.folderItem = 42;
    EXPECT_EQ(folderRowItem(folder), 42u);
    EXPECT_EQ(folder.shownText(results::col::TreeItem), "42");  // the list shows it from the field
    EXPECT_EQ(folderRowItem(row("FOLDER")), 0u);
    // A number in the hidden item column is only text: it names no item.
    EXPECT_EQ(folderRowItem(row("FOLDER", "42")), 0u);
    // A file row stands for no folder, whatever it holds.
    results::FileRow file = row("Text file", "7");
    file.folderItem = 7;
    EXPECT_EQ(folderRowItem(file), 0u);
    EXPECT_EQ(file.shownText(results::col::TreeItem), "7");
}

TEST(ResultsRules, MenusOfferedOnlyWithResults) {
    ResultsMenuState s{.somethingFound = true, .scanRunning = false, .rootHasChildren = true, .rowSelected = true};
    EXPECT_EQ(treeMenuItems(s), std::vector<std::string>{"Save"});
    EXPECT_EQ(listMenuItems(s), (std::vector<std::string>{"Open", "", "Save", "Save All"}));

    // The lambda copies the state that offers both menus and changes one field in the copy, so an
    // empty menu below is due to that field alone.
    auto without = [s](auto change) {
        ResultsMenuState t = s;
        change(t);
        return t;
    };
    EXPECT_TRUE(treeMenuItems(without([](auto& t) { t.somethingFound = false; })).empty());
    EXPECT_TRUE(treeMenuItems(without([](auto& t) { t.scanRunning = true; })).empty());
    EXPECT_TRUE(treeMenuItems(without([](auto& t) { t.rootHasChildren = false; })).empty());
    EXPECT_TRUE(listMenuItems(without([](auto& t) { t.somethingFound = false; })).empty());
    EXPECT_TRUE(listMenuItems(without([](auto& t) { t.rowSelected = false; })).empty());
    // A running scan does not hide the list's menu.
    EXPECT_FALSE(listMenuItems(without([](auto& t) { t.scanRunning = true; })).empty());
}

// Units go up by 1024 and show two decimals, while plain bytes show none: 1234567 / 1048576 is
// 1.177, shown as 1.18 MB. The largest 64-bit value is just short of 16 EB and rounds up to it.
// Text that is not a whole non-negative number gives an empty result.
TEST(ResultsRules, SizeInUnitsBesideTheExactBytes) {
    struct Case {
        const char* type;
        const char* size;
        const char* shown;
    } cases[] = {
        {"Text file", "0", "0 Byte"},
        {"Text file", "1023", "1023 Byte"},
        {"Text file", "1024", "1.00 KB"},
        {"Image File", "1234567", "1.18 MB"},
        {"Video File", "8004829184", "7.46 GB"},
        {"Text file", "18446744073709551615", "16.00 EB"},
        {"Text file", "", ""},  // nothing to go on
        {"Text file", "12x", ""},
        {"Text file", "-5", ""},
        {"FOLDER", "4096", ""},  // a folder's row has no size of its own
    };
    for (const auto& c : cases) {
        results::FileRow r = row(c.type);
        r[results::col::Size] = c.size;
        EXPECT_EQ(sizeInUnitsText(r), c.shown) << c.type << " " << c.size;
    }
}

// For a file the deleted mark alone decides, and being overwritten does not hide it. Folders stay
// whatever their marks are.
TEST(ResultsRules, DeletedOnlyKeepsDeletedRowsAndEveryFolder) {
    struct Case {
        const char* type;
        bool deleted, overwritten, shown;
    } cases[] = {
        {"Text file", false, false, false}, {"Text file", true, false, true},
        {"Text file", true, true, true},  // overwritten, still deleted
        {"FOLDER", false, false, true},   // the way to deleted files further down
        {"FOLDER", true, false, true},
    };
    for (const auto& c : cases) {
        results::FileRow r = row(c.type);
        r.deleted = c.deleted;
        r.overwritten = c.overwritten;
        EXPECT_EQ(shownWhenDeletedOnly(r), c.shown) << c.type << " deleted " << c.deleted;
    }
}

}  // namespace
}  // namespace salvage::app
