#include "common/file_row.h"

namespace salvage::results {

const FileListColumns& fatListColumns() {
    static const FileListColumns kFat{
        {"Name", "Type", "Size", "Date", "Time", "SelfCluster-Debug Info 1", "ParentCluster-Debug Info 2",
         "TreeItem-Debug Info 3", "SFN", "INDX", "FILE_SYS"},
        col::BasicINDX};
    return kFat;
}

const FileListColumns& entryListColumns() {
    static const FileListColumns kEntry{
        {"Name", "Type", "Size", "Date", "Time", "Sector-Debug Info 1", "ParentMFT-Debug Info 2",
         "SelfMFT-Debug Info 3", "SFN", "FILE_SYS", "attr", "INDX"},
        col::DeepINDX,
        col::DeepFILE_SYS,
        col::Attr};
    return kEntry;
}

std::string FileRow::shownText(std::size_t column) const {
    // Both lists keep a folder's item in the same hidden column.
    static_assert(col::TreeItem == col::SelfMFT);
    if (column == col::TreeItem && isFolder() && folderItem != 0) return std::to_string(folderItem);
    return column < cells.size() ? cells[column] : std::string();
}

}  // namespace salvage::results
