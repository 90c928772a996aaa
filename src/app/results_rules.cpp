#include "app/results_rules.h"

#include <charconv>
#include <optional>

#include "storage/format_size.h"

namespace salvage::app {

bool listsAgain(bool isFirstRootItem, bool isLastPopulatedItem) { return !(isFirstRootItem && isLastPopulatedItem); }

RowActivation rowActivation(const results::FileRow& row) {
    const std::string& type = row[results::col::Type];
    if (type.empty()) return RowActivation::Nothing;
    return row.isFolder() ? RowActivation::SelectFolder : RowActivation::OpenFile;
}

namespace {

// A cell that holds nothing but a whole number.
std::optional<std::uint64_t> wholeNumber(const std::string& cell) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    if (cell.empty() || error != std::errc{} || end != cell.data() + cell.size()) return std::nullopt;
    return value;
}

}  // namespace

std::uint64_t folderRowItem(const results::FileRow& row) { return row.isFolder() ? row.folderItem : 0; }

std::vector<std::string> treeMenuItems(const ResultsMenuState& state) {
    if (!state.somethingFound || state.scanRunning || !state.rootHasChildren) return {};
    return {"Save"};
}

std::vector<std::string> listMenuItems(const ResultsMenuState& state) {
    if (!state.somethingFound || !state.rowSelected) return {};
    return {"Open", "", "Save", "Save All"};
}

std::string sizeInUnitsText(const results::FileRow& row) {
    if (row.isFolder()) return {};
    const auto bytes = wholeNumber(row[results::col::Size]);
    return bytes ? storage::formatSizeTrimmed(*bytes) : std::string();
}

bool shownWhenDeletedOnly(const results::FileRow& row) { return results::isDeleted(row.state()) || row.isFolder(); }

}  // namespace salvage::app
