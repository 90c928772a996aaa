#include "search/basic/basic_scan_results.h"

#include "fs/driver.h"
#include "search/basic/folder_contents.h"

namespace salvage::search {

std::vector<results::FileRow> BasicScanResults::folderRows(results::TreeItem item) {
    if (item == results::kNoItem) return {};
    return listFolderContents(reader_, state_, item).rows;
}

std::vector<results::FolderFile> BasicScanResults::folderFiles(results::TreeItem item) {
    const auto& tree = state_.records.tree;
    if (!tree.contains(item)) return {};
    const std::uint64_t self = folderSelf(state_, item);
    // Files found by their signatures: the rows their folder lists.
    if (item != tree.firstItem() && self == results::kSignatureFilesSelf)
        return results::listedFolderFiles(folderRows(item));
    const fs::Driver* driver = fs::driverFor(state_.fileSystemNow());
    if (!driver || !driver->listsFoldersFromDisk()) {
        // The root's records may not yet carry the names that tell the file
        // system's own files: while they are hidden, the root's files are
        // the ones its listing gives, named and without them.
        if (!state_.showSystemFiles.load() && item == tree.firstItem() && driver)
            return results::listedFolderFiles(folderRows(item));
        std::vector<results::FolderFile> files = results::keptFolderFiles(state_.records.entries, self);
        std::erase_if(files, [&](const results::FolderFile& f) { return hiddenSystemEntry(state_, f.entry, self); });
        return files;
    }
    // Cluster 0 below "Root" names no directory; the folder of lost
    // directories has no directory of its own.
    if (item != tree.firstItem() && (self == 0 || self == results::kMiscellaneousSelf)) return {};
    return results::listedFolderFiles(folderRows(item));
}

bool BasicScanResults::hiddenFolder(results::TreeItem item) const { return hiddenSystemFolder(state_, item); }

void BasicScanResults::keepCompleted(const results::FolderFile& file) {
    results::keepCompletedEntry(state_.records.entries, file);
}

}  // namespace salvage::search
