#pragma once
// Decisions of the results tree and file list, without a window: when a
// selection lists its folder again, what a double click or "Open" on a row
// does, which context-menu commands are offered, and what the list shows
// beside the cells of a row.

#include <cstdint>
#include <string>
#include <vector>

#include "common/file_row.h"

namespace salvage::app {

// A selection lists its folder unless it is "Root", the tree's first item,
// selected again right after it was listed.
bool listsAgain(bool isFirstRootItem, bool isLastPopulatedItem);

enum class RowActivation {
    Nothing,       // a row without a type
    SelectFolder,  // a "FOLDER" row: the results tree selects its item
    OpenFile,      // the file is written to the temporary folder and opened
};

// Double click or "Open" on a file-list row. Only a "FOLDER" row selects its
// folder: a file whose type name ends in another word ("XML Document") is
// still a file.
RowActivation rowActivation(const results::FileRow& row);

// The results tree's item of a folder row; 0 for a file row and a folder
// row that names none.
std::uint64_t folderRowItem(const results::FileRow& row);

struct ResultsMenuState {
    bool somethingFound = false;   // the results are not empty
    bool scanRunning = false;      // a scan or a log load is still running
    bool rootHasChildren = false;  // the tree's "Root" item has children
    bool rowSelected = false;      // the file list has a selected row
};

// The results tree's menu: "Save", only with results, no scan running and a
// "Root" that has children.
std::vector<std::string> treeMenuItems(const ResultsMenuState& state);

// The file list's menu: "Open", a separator (""), "Save", "Save All"; only
// with results and a selected row.
std::vector<std::string> listMenuItems(const ResultsMenuState& state);

// The size of a file row in the largest unit that keeps it short ("1.18 MB",
// "900 Byte"), shown beside the exact byte count. Empty for a row whose size
// cell holds no whole number (folder rows).
std::string sizeInUnitsText(const results::FileRow& row);

// The file list's "deleted files only" filter: deleted rows stay, and so do
// folder rows, which lead to the deleted files further down.
bool shownWhenDeletedOnly(const results::FileRow& row);

}  // namespace salvage::app
