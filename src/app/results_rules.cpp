#include "app/results_rules.h"

#include <charconv>

namespace salvage::app {

bool listsAgain(bool isFirstRootItem, bool isLastPopulatedItem) { return !(isFirstRootItem && isLastPopulatedItem); }

RowActivation rowActivation(const results::FileRow& row) {
    const std::string& type = row[results::col::Type];
    if (type.empty()) return RowActivation::Nothing;
    return row.isFolder() ? RowActivation::SelectFolder : RowActivation::OpenFile;
}

std::uint64_t folderRowItem(const results::FileRow& row) {
    // Both list kinds keep the folder's tree item in the same hidden column.
    const std::string& cell = row[results::col::TreeItem];
    std::uint64_t item = 0;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), item);
    if (error != std::errc{} || end != cell.data() + cell.size()) return 0;
    return item;
}

std::vector<std::string> treeMenuItems(const ResultsMenuState& state) {
    if (!state.somethingFound || state.scanRunning || !state.rootHasChildren) return {};
    return {"Save"};
}

std::vector<std::string> listMenuItems(const ResultsMenuState& state) {
    if (!state.somethingFound || !state.rowSelected) return {};
    return {"Open", "", "Save", "Save All"};
}

}  // namespace salvage::app
