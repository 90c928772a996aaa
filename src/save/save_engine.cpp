#include "save/save_engine.h"

#include <algorithm>

#include "common/file_entry.h"
#include "common/records.h"
#include "fs/driver.h"
#include "save/destination_name.h"
#include "save/folder_path.h"
#include "save/name_conflict.h"
#include "save/recovered_name.h"

namespace salvage::save {

SaveEngine::SaveEngine(SaveSession& session, SavePrompts& prompts, SaveScan scan)
    : session_(session), prompts_(prompts), scan_(std::move(scan)) {
    if (scan_.damageCheck) session_.damageCheck = scan_.damageCheck;
}

SaveVolume volumeOf(const SaveScan& scan, const results::FileEntry& entry) {
    SaveVolume volume = scan.volumeOf ? scan.volumeOf(entry) : nullptr;
    return volume ? volume : scan.volume;
}

bool SaveEngine::foldersReadFromDisk() const { return scan_.volume && scan_.volume->driver().listsFoldersFromDisk(); }

results::TreeItem SaveEngine::rootItem() const { return scan_.tree ? scan_.tree->firstItem() : results::kNoItem; }

std::string SaveEngine::folderPathOf(results::TreeItem item) const {
    std::vector<std::string> parts;
    const results::TreeItem root = rootItem();
    // The tree is finite and parent links point upwards; the bound only
    // guards against a damaged tree.
    for (std::size_t depth = 0; item != results::kNoItem && item != root && depth < 100000; ++depth) {
        parts.push_back(cleanRecoveredName(scan_.tree->text(item)));
        item = scan_.tree->parent(item);
    }
    std::string path = withTrailingSlash(session_.destinationRoot);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) path = joinPath(path, *it);
    return path;
}

void SaveEngine::countFiles(std::uint64_t files, std::uint64_t bytes) {
    if (tally_) {
        *tally_ += files;
        return;
    }
    session_.filesTotal += files;
    session_.bytesTotal += bytes;
}

void SaveEngine::countFileRow(const results::FileRow& row) { countFiles(1, row.entry.size); }

void SaveEngine::countFolder() {
    if (tally_) return;
    if (counting_) {
        session_.foldersTotal += 1;
    } else {
        session_.foldersDone += 1;
    }
}

void SaveEngine::filesNotWritten(const std::function<void()>& walk) {
    // The count phase's walk over what would have been written, tallied
    // apart from the save's totals.
    std::uint64_t missed = 0;
    tally_ = &missed;
    counting_ = true;
    walk();
    counting_ = false;
    tally_ = nullptr;
    session_.ledger.recordCount(FileOutcome::NotWritten, OutcomeReason::FolderNotMade, missed);
}

void SaveEngine::startRun(SaveSource source) {
    session_.saveSource = source;
    session_.stopRequested = false;
    session_.conflictAnswer = answer::Overwrite;
    session_.longPathDecided = false;
    session_.ignoreLongPaths = false;
    session_.foldersDone = 0;
    session_.filesDone = 0;
    session_.filesWritten = 0;
    session_.filesOverwritten = 0;
    session_.filesCutAtVolumeEnd = 0;
    session_.destinationFull = false;
    session_.ledger.clear();
    session_.forgetCreated();
}

void SaveEngine::runTreeSave() {
    startRun(SaveSource::TreeSelection);
    session_.rootFilesDone = false;
    saveTreeSelection(rootItem());
    session_.finished = true;
}

void SaveEngine::runListSave(const std::vector<results::FileRow>& rows, const std::vector<std::size_t>& selected) {
    startRun(SaveSource::ListSelection);
    saveListSelection(rows, selected);
    session_.finished = true;
}

void SaveEngine::countTreeSelection() {
    session_.filesTotal = 0;
    session_.bytesTotal = 0;
    session_.foldersTotal = 0;
    counting_ = true;
    const bool rootDone = session_.rootFilesDone;
    session_.rootFilesDone = false;
    saveTreeSelection(rootItem());
    session_.rootFilesDone = rootDone;
    counting_ = false;
}

void SaveEngine::countListSelection(const std::vector<results::FileRow>& rows,
                                    const std::vector<std::size_t>& selected) {
    session_.filesTotal = 0;
    session_.bytesTotal = 0;
    session_.foldersTotal = 0;
    counting_ = true;
    saveListSelection(rows, selected);
    counting_ = false;
}

void SaveEngine::saveTreeSelection(results::TreeItem item) {
    if (!scan_.tree || item == results::kNoItem) return;
    for (const results::TreeItem child : scan_.tree->children(item)) {
        if (session_.stopRequested) break;
        const results::CheckState state = scan_.tree->checkState(child);
        if (isEmptyMiscellaneous(child)) continue;
        if (state == results::CheckState::Partly) {
            // Created with its first checked descendant, not here.
            countFolder();
        } else if (state == results::CheckState::Checked) {
            countFolder();
            const auto node = scan_.tree->folderNode(child);
            if (counting_) {
                if (node) saveItemFiles(child, node->self, {});
            } else {
                const std::string path = folderPathOf(child);
                session_.setCurrent(scan_.tree->text(child), path);
                const std::string folder = createFolderPath(session_, prompts_, path);
                if (folder.empty()) {
                    session_.addSkipped(path);
                    if (node) filesNotWritten([&] { saveItemFiles(child, node->self, {}); });
                } else if (node) {
                    saveItemFiles(child, node->self, folder);
                }
            }
        }
        saveTreeSelection(child);
    }
    maybeSaveRootFiles();
}

bool SaveEngine::isEmptyMiscellaneous(results::TreeItem item) const {
    const auto node = scan_.tree->folderNode(item);
    if (!node || node->self != results::kMiscellaneousSelf || !scan_.tree->children(item).empty()) return false;
    if (foldersReadFromDisk() || !scan_.entries) return true;  // FAT: the folder has no directory of its own
    bool hasFiles = false;
    scan_.entries->forEachOfParent(results::kMiscellaneousSelf, [&](std::size_t, const results::EntryRecord&) {
        hasFiles = true;
        return false;
    });
    return !hasFiles;
}

void SaveEngine::maybeSaveRootFiles() {
    const results::TreeItem root = rootItem();
    if (session_.rootFilesDone || session_.stopRequested || root == results::kNoItem) return;
    if (scan_.tree->checkState(root) != results::CheckState::Checked) return;
    session_.rootFilesDone = true;
    saveRootFiles();
}

void SaveEngine::saveRootFiles() {
    const std::string root = withTrailingSlash(session_.destinationRoot);
    if (foldersReadFromDisk() && scan_.listFolderItem) {
        saveFatRows(scan_.listFolderItem(rootItem()), root);
    } else if (foldersReadFromDisk()) {
        saveFatFolderFiles(0, root);
    } else {
        saveEntryFolderFiles(kEntryRootFolder, root);
    }
}

void SaveEngine::saveFolderFiles(std::uint64_t folderSelf, const std::string& targetFolder) {
    if (foldersReadFromDisk()) {
        // Cluster 0 is the root's own listing; 0x0FFFFFFF is the folder of
        // lost directories, which has no directory of its own.
        if (folderSelf == 0 || folderSelf == results::kMiscellaneousSelf) return;
        saveFatFolderFiles(static_cast<std::uint32_t>(folderSelf), targetFolder);
    } else {
        saveEntryFolderFiles(folderSelf, targetFolder);
    }
}

void SaveEngine::saveItemFiles(results::TreeItem item, std::uint64_t self, const std::string& targetFolder) {
    if (self == results::kSignatureFilesSelf && scan_.listFolderItem) {
        // Files found by their signatures: the rows their folder lists.
        saveFatRows(scan_.listFolderItem(item), targetFolder);
        return;
    }
    if (!foldersReadFromDisk() || !scan_.listFolderItem) {
        saveFolderFiles(self, targetFolder);
        return;
    }
    if (self == 0 || self == results::kMiscellaneousSelf) return;
    saveFatRows(scan_.listFolderItem(item), targetFolder);
}

void SaveEngine::saveFatFolderFiles(std::uint32_t cluster, const std::string& targetFolder) {
    if (!scan_.listFatFolder) return;
    saveFatRows(scan_.listFatFolder(cluster), targetFolder);
}

void SaveEngine::saveFatRows(const std::vector<results::FileRow>& rows, const std::string& targetFolder) {
    for (const results::FileRow& row : rows) {
        if (session_.stopRequested) break;
        if (row.entry.folder || row.entry.name.empty()) continue;
        if (counting_) {
            countFileRow(row);
            continue;
        }
        saveRow(row, targetFolder);
    }
}

void SaveEngine::saveRow(const results::FileRow& row, const std::string& targetFolder) {
    // The 8.3 name (FAT) stands in when the whole path is too long.
    const std::string path = destinationPathFor(targetFolder, row.entry.name, row.entry.shortName);
    const SaveVolume volume = volumeOf(scan_, row.entry);
    if (!volume) {
        session_.ledger.record({FileOutcome::NotWritten, OutcomeReason::NoFileSystem, path, {}, 0, row.entry.size});
        return;
    }
    writeEntryFile(session_, prompts_, *volume, path, row.entry);
}

void SaveEngine::saveEntryFolderFiles(std::uint64_t parent, const std::string& targetFolder) {
    if (!scan_.entries) return;
    // The records of the folder, found by binary search of the parent-sorted
    // vector; copied out so that no file is written under the vector's lock.
    std::vector<std::pair<std::size_t, results::EntryRecord>> records;
    scan_.entries->forEachOfParent(parent, [&](std::size_t index, const results::EntryRecord& record) {
        records.emplace_back(index, record);
        return true;
    });
    if (counting_) {
        std::uint64_t bytes = 0;
        for (const auto& entry : records) bytes += entry.second.size;
        countFiles(records.size(), bytes);
        return;
    }

    if (!scan_.volume) return;
    for (auto& [index, record] : records) {
        if (session_.stopRequested) break;
        results::FileEntry entry = results::fileEntryOf(record);
        const fs::EntryCompletion completion = scan_.volume->completeEntry(entry);
        if (completion == fs::EntryCompletion::Unreadable) {
            session_.ledger.record(
                {FileOutcome::NotWritten,
                 OutcomeReason::UnreadableRecord,
                 entry.name.empty() ? targetFolder : joinPath(targetFolder, cleanRecoveredName(entry.name)),
                 {},
                 0,
                 entry.size});
            continue;
        }
        if (completion == fs::EntryCompletion::Completed) {
            // Names and sizes read from the file record are kept in the
            // vector for the rest of the run.
            namesForFiles_ = true;
            scan_.entries->update(index, [&](results::EntryRecord& stored) {
                stored.name = entry.name;
                stored.size = entry.size;
            });
        }
        if (entry.name.empty()) {
            session_.ledger.record({FileOutcome::NotWritten, OutcomeReason::NoName, targetFolder, {}, 0, entry.size});
            continue;
        }

        // Deep Search takes some NTFS files both from their own record and
        // from an index record; the second finding is not written again.
        if (const std::string path = joinPath(targetFolder, cleanRecoveredName(entry.name));
            entry.fromIndexRecord && pathExists(path)) {
            session_.invalidEntries += 1;
            session_.ledger.record({FileOutcome::Duplicate, OutcomeReason::FoundTwice, path, {}, 0, entry.size});
            continue;
        }
        session_.currentWritten = 0;
        writeEntryFile(session_, prompts_, *scan_.volume, destinationPathFor(targetFolder, entry.name), entry);
    }
}

void SaveEngine::saveFolderRecursively(results::TreeItem item, const std::string& targetFolder) {
    if (!scan_.tree || item == results::kNoItem) return;
    if (const auto node = scan_.tree->folderNode(item)) saveItemFiles(item, node->self, targetFolder);
    for (const results::TreeItem child : scan_.tree->children(item)) {
        if (session_.stopRequested) break;
        countFolder();
        saveSubfolder(child, joinPath(targetFolder, cleanRecoveredName(scan_.tree->text(child))));
    }
}

void SaveEngine::saveSubfolder(results::TreeItem item, const std::string& path) {
    if (counting_) {
        saveFolderRecursively(item, path);
        return;
    }
    const std::string folder = createFolderPath(session_, prompts_, path);
    if (folder.empty()) {
        session_.addSkipped(path);
        filesNotWritten([&] { saveFolderRecursively(item, path); });
        return;
    }
    saveFolderRecursively(item, folder);
}

void SaveEngine::saveListSelection(const std::vector<results::FileRow>& rows,
                                   const std::vector<std::size_t>& selected) {
    std::string destination = withTrailingSlash(session_.destinationRoot);
    if (!counting_) {
        const std::string made = createFolderPath(session_, prompts_, destination);
        if (made.empty()) return;
        destination = withTrailingSlash(made);
    }
    std::vector<std::size_t> order(selected);
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    for (const std::size_t index : order) {
        if (session_.stopRequested) break;
        if (index >= rows.size()) continue;
        const results::FileRow& row = rows[index];
        if (row.entry.folder) {
            countFolder();
            const results::TreeItem item = scan_.folderItemOfRow ? scan_.folderItemOfRow(row) : results::kNoItem;
            saveSubfolder(item, joinPath(destination, cleanRecoveredName(row.entry.name)));
        } else if (!row.entry.name.empty()) {
            if (counting_) {
                countFileRow(row);
            } else {
                saveRow(row, destination);
            }
        }
    }
}

}  // namespace salvage::save
