#include "common/file_row.h"

namespace salvage::results {

const std::vector<std::string>& fileListHeaders(FileListKind kind) {
    static const std::vector<std::string> kBasic = {
        "Name", "Type", "Size", "Date", "Time", "SelfCluster-Debug Info 1", "ParentCluster-Debug Info 2",
        "TreeItem-Debug Info 3", "SFN", "INDX", "FILE_SYS"};
    static const std::vector<std::string> kDeep = {
        "Name", "Type", "Size", "Date", "Time", "Sector-Debug Info 1", "ParentMFT-Debug Info 2",
        "SelfMFT-Debug Info 3", "SFN", "FILE_SYS", "attr", "INDX"};
    return kind == FileListKind::Basic ? kBasic : kDeep;
}

std::string FileRow::shownText(std::size_t column) const {
    // Both lists keep a folder's item in the same hidden column.
    static_assert(col::TreeItem == col::SelfMFT);
    if (column == col::TreeItem && isFolder() && folderItem != 0) return std::to_string(folderItem);
    return column < cells.size() ? cells[column] : std::string();
}

}  // namespace salvage::results
