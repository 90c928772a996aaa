/*
 * Builds the file lists of a folder from stored records or from freshly listed rows, and writes a
 * completed name and size back through the index that a stored file carries.
 */
#include "results/scan_results.h"

namespace salvage::results {

std::vector<FolderFile> keptFolderFiles(const EntryVector& entries, std::uint64_t parent) {
    // Copied out, so that no file is read or written under the vector's lock.
    std::vector<FolderFile> files;
    entries.forEachOfParent(parent, [&](std::size_t index, const EntryRecord& record) {
        files.push_back({fileEntryOf(record), index});
        return true;
    });
    return files;
}

void keepCompletedEntry(EntryVector& entries, const FolderFile& file) {
    // A freshly listed file has no record to update.
    if (file.kept == FolderFile::kNotKept) return;
    entries.update(file.kept, [&](EntryRecord& stored) {
        stored.name = file.entry.name;
        stored.size = file.entry.size;
    });
}

std::vector<FolderFile> listedFolderFiles(const std::vector<FileRow>& rows) {
    // Folder rows and nameless rows are dropped; kept stays kNotKept.
    std::vector<FolderFile> files;
    for (const FileRow& row : rows)
        if (!row.entry.folder && !row.entry.name.empty()) files.push_back({row.entry});
    return files;
}

}  // namespace salvage::results
