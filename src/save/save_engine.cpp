/*
 * Walks the checked folders of the results tree, or the selected rows of a file list, and writes
 * their files below the destination root. Each walk serves two phases: with counting_ set it only
 * adds up totals, otherwise it creates folders and writes files, so both phases visit items by the
 * same rules. A third use, filesNotWritten, repeats the counting walk below a folder that could
 * not be made and puts the number in the ledger. Progress, answers and the stop flag live in the
 * session, and the loops test stopRequested before each item.
 */
#include "save/save_engine.h"

#include <algorithm>

#include "common/file_entry.h"
#include "fs/driver.h"
#include "save/destination_name.h"
#include "save/folder_path.h"
#include "save/name_conflict.h"
#include "save/recovered_name.h"

namespace salvage::save {

SaveEngine::SaveEngine(SaveSession& session, SavePrompts& prompts, SaveScan scan)
    : session_(session), prompts_(prompts), scan_(std::move(scan)) {
    // tree_ points into the results that scan_ shares ownership of, so it stays valid as long as
    // the engine. From here on scan_ must be used, as the parameter has been moved from.
    if (scan_.results) tree_ = &scan_.results->tree();
    if (scan_.damageCheck) session_.damageCheck = scan_.damageCheck;
}

SaveVolume volumeOf(const SaveScan& scan, const results::FileEntry& entry) {
    // A volumeOf function that yields null falls back to the scan's own volume. That may be null
    // too, so callers test the result.
    SaveVolume volume = scan.volumeOf ? scan.volumeOf(entry) : nullptr;
    return volume ? volume : scan.volume;
}

results::TreeItem SaveEngine::rootItem() const { return tree_ ? tree_->firstItem() : results::kNoItem; }

std::string SaveEngine::folderPathOf(results::TreeItem item) const {
    std::vector<std::string> parts;
    const results::TreeItem root = rootItem();
    // The tree is finite and parent links point upwards; the bound only
    // guards against a damaged tree.
    for (std::size_t depth = 0; item != results::kNoItem && item != root && depth < 100000; ++depth) {
        // Collected from the item upwards and joined in reverse. With destination "/out", the item
        // "a/b" under "Docs" gives "/out/Docs/a_b"; the root item's own text is left out.
        parts.push_back(cleanRecoveredName(tree_->text(item)));
        item = tree_->parent(item);
    }
    std::string path = withTrailingSlash(session_.destinationRoot);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) path = joinPath(path, *it);
    return path;
}

void SaveEngine::countFiles(std::uint64_t files, std::uint64_t bytes) {
    // During filesNotWritten only the number of files is wanted; the session's totals were set by
    // the count phase and must not grow again.
    if (tally_) {
        *tally_ += files;
        return;
    }
    session_.filesTotal += files;
    session_.bytesTotal += bytes;
}

void SaveEngine::countFileRow(const results::FileRow& row) { countFiles(1, row.entry.size); }

void SaveEngine::countFolder() {
    // Tested before counting_, because filesNotWritten sets both and would otherwise raise
    // foldersTotal in the middle of a save.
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
    // Set to false rather than restored, so this may only be called from a writing walk, as its
    // callers do after their counting_ tests.
    counting_ = false;
    tally_ = nullptr;
    session_.ledger.recordCount(FileOutcome::NotWritten, OutcomeReason::FolderNotMade, missed);
}

void SaveEngine::startRun(SaveSource source) {
    session_.saveSource = source;
    session_.stopRequested = false;
    // Overwrite without "All" is not a standing answer for resolveNameConflict, so the first
    // conflict of a run is asked. The totals are left alone here, since the count phase fills them
    // before the run.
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
    // The walk sets rootFilesDone when it reaches the root's files. It is cleared so that they are
    // counted, then put back so that counting leaves no trace on the save's own flag.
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
    if (!tree_ || item == results::kNoItem) return;
    for (const results::TreeItem child : tree_->children(item)) {
        if (session_.stopRequested) break;
        const results::CheckState state = tree_->checkState(child);
        // Skipped before any counting, together with everything below, so neither phase sees the
        // item.
        if (isEmptyMiscellaneous(child) || (scan_.results && scan_.results->hiddenFolder(child))) continue;
        if (state == results::CheckState::Partly) {
            // Created with its first checked descendant, not here.
            countFolder();
        } else if (state == results::CheckState::Checked) {
            countFolder();
            const bool isFolder = tree_->folderNode(child).has_value();
            if (counting_) {
                // The target folder can be empty here and in filesNotWritten: while counting,
                // saveFolderFiles returns before using it.
                if (isFolder) saveFolderFiles(child, {});
            } else {
                const std::string path = folderPathOf(child);
                session_.setCurrent(tree_->text(child), path);
                const std::string folder = createFolderPath(session_, prompts_, path);
                if (folder.empty()) {
                    session_.addSkipped(path);
                    if (isFolder) filesNotWritten([&] { saveFolderFiles(child, {}); });
                } else if (isFolder) {
                    saveFolderFiles(child, folder);
                }
            }
        }
        // Descends whatever the child's state, since each descendant has its own check state.
        // Paths are rebuilt from the destination root each time, not handed down.
        saveTreeSelection(child);
    }
    // Reached at the end of each level, so the root's files are saved once the first item without
    // children has been walked, not after the whole tree.
    maybeSaveRootFiles();
}

bool SaveEngine::isEmptyMiscellaneous(results::TreeItem item) const {
    const auto node = tree_->folderNode(item);
    if (!node || node->self != results::kMiscellaneousSelf || !tree_->children(item).empty()) return false;
    return !scan_.results || scan_.results->folderFiles(item).empty();
}

void SaveEngine::maybeSaveRootFiles() {
    const results::TreeItem root = rootItem();
    if (session_.rootFilesDone || session_.stopRequested || root == results::kNoItem) return;
    // A root that is only partly checked does not have its own files saved.
    if (tree_->checkState(root) != results::CheckState::Checked) return;
    // Set before the files are written, so that later returns of the recursion do not save them
    // again.
    session_.rootFilesDone = true;
    saveRootFiles();
}

void SaveEngine::saveRootFiles() { saveFolderFiles(rootItem(), withTrailingSlash(session_.destinationRoot)); }

void SaveEngine::saveFolderFiles(results::TreeItem item, const std::string& targetFolder) {
    if (!scan_.results || item == results::kNoItem) return;
    const std::vector<results::FolderFile> files = scan_.results->folderFiles(item);
    if (counting_) {
        std::uint64_t bytes = 0;
        // Sizes are taken as listed. Entries are completed only when written, so the bytes saved
        // can differ from this total.
        for (const auto& file : files) bytes += file.entry.size;
        countFiles(files.size(), bytes);
        return;
    }
    for (const results::FolderFile& file : files) {
        if (session_.stopRequested) break;
        saveFolderFile(file, targetFolder);
    }
}

void SaveEngine::saveFolderFile(const results::FolderFile& file, const std::string& targetFolder) {
    // A copy, because completeEntry may fill in the entry. It must run before the name is tested,
    // as the name itself can come from the file record.
    results::FolderFile completed = file;
    results::FileEntry& entry = completed.entry;
    const SaveVolume volume = volumeOf(scan_, entry);
    if (!volume) {
        session_.ledger.record({FileOutcome::NotWritten, OutcomeReason::NoFileSystem,
                                destinationPathFor(targetFolder, entry.name, entry.shortName), {}, 0, entry.size});
        return;
    }
    const fs::EntryCompletion completion = volume->completeEntry(entry);
    // For an entry without a name the ledger gets the folder alone, since cleaning an empty name
    // would give a misleading "_".
    if (completion == fs::EntryCompletion::Unreadable) {
        session_.ledger.record(
            {FileOutcome::NotWritten,
             OutcomeReason::UnreadableRecord,
             entry.name.empty() ? targetFolder : joinPath(targetFolder, cleanRecoveredName(entry.name)),
             {},
             0,
             entry.size});
        return;
    }
    if (completion == fs::EntryCompletion::Completed) {
        // Names and sizes read from the file record are kept with the
        // results for the rest of the run.
        namesForFiles_ = true;
        scan_.results->keepCompleted(completed);
    }
    if (entry.name.empty()) {
        // Named by where its record lies, so that the list of files not
        // written says which one it was.
        const std::string where = joinPath(targetFolder, "(record at sector " + std::to_string(entry.sector) + ")");
        session_.ledger.record({FileOutcome::NotWritten, OutcomeReason::NoName, where, {}, 0, entry.size});
        return;
    }

    // Deep Search takes some NTFS files both from their own record and
    // from an index record; the second finding is not written again (nor
    // when the first came out short, kept under its marked name).
    if (const std::string path = joinPath(targetFolder, cleanRecoveredName(entry.name));
        entry.fromIndexRecord && (pathExists(path) || pathExists(path + kIncompleteSuffix))) {
        session_.invalidEntries += 1;
        session_.ledger.record({FileOutcome::Duplicate, OutcomeReason::FoundTwice, path, {}, 0, entry.size});
        return;
    }
    session_.currentWritten = 0;
    // The 8.3 name (FAT) stands in when the whole path is too long.
    writeEntryFile(session_, prompts_, *volume, destinationPathFor(targetFolder, entry.name, entry.shortName), entry);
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

// Takes the whole subtree without looking at check states. Each child's path builds on
// targetFolder, so when a folder was redirected everything below it follows to the new place.
void SaveEngine::saveFolderRecursively(results::TreeItem item, const std::string& targetFolder) {
    if (!tree_ || item == results::kNoItem) return;
    if (tree_->folderNode(item)) saveFolderFiles(item, targetFolder);
    for (const results::TreeItem child : tree_->children(item)) {
        if (session_.stopRequested) break;
        countFolder();
        saveSubfolder(child, joinPath(targetFolder, cleanRecoveredName(tree_->text(child))));
    }
}

void SaveEngine::saveSubfolder(results::TreeItem item, const std::string& path) {
    // Also taken inside filesNotWritten, which keeps that walk from trying to create the
    // subfolders.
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
    // Counting must not touch the destination. When writing, the rows go below the folder
    // createFolderPath yields, which may be a redirected one, and nothing is written when there is
    // none.
    if (!counting_) {
        const std::string made = createFolderPath(session_, prompts_, destination);
        if (made.empty()) return;
        destination = withTrailingSlash(made);
    }
    std::vector<std::size_t> order(selected);
    // Rows are saved in list order and once each: a selection of 5, 2, 5 becomes 2, 5. Indexes
    // past the end of rows are passed over.
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    for (const std::size_t index : order) {
        if (session_.stopRequested) break;
        if (index >= rows.size()) continue;
        const results::FileRow& row = rows[index];
        if (row.entry.folder) {
            countFolder();
            // With kNoItem the folder is still created from the row's name, but the walk below it
            // ends at once, leaving it empty.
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
