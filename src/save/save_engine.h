#pragma once
// The save walks: the checked folders of the results tree, or the selected
// rows of the file list, written with their files into the destination. The
// count phase walks the same way and only counts.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/file_row.h"
#include "fs/volume.h"
#include "results/results_tree.h"
#include "results/scan_results.h"
#include "save/file_writers.h"
#include "save/save_prompts.h"
#include "save/save_session.h"

namespace salvage::save {

// The volume a FAT file was listed from when a scan holds several (Deep
// Search); null: the scan's own volume.
using EntryVolume = std::function<SaveVolume(const results::FileEntry& entry)>;

// What a save reads: the scan's results and its volume.
struct SaveScan {
    // The folders and their files; a save walks its tree.
    std::shared_ptr<results::ScanResults> results;
    EntryVolume volumeOf;
    SaveVolume volume;
    // The tree item of a folder row of the file list (list saves).
    std::function<results::TreeItem(const results::FileRow&)> folderItemOfRow;
    // The content check of the files written whole; when set, the engine
    // gives it to the session it saves with.
    DamageCheck damageCheck;
};

// The volume `entry`'s data is read through: the one it was listed from, or
// the scan's own.
SaveVolume volumeOf(const SaveScan& scan, const results::FileEntry& entry);

class SaveEngine {
public:
    SaveEngine(SaveSession& session, SavePrompts& prompts, SaveScan scan);

    // The saving worker for a tree save: clears the answers and folder
    // counters, walks from the tree's root item and sets `finished`.
    void runTreeSave();
    // The saving worker for a list save of the rows at `selected`.
    void runListSave(const std::vector<results::FileRow>& rows, const std::vector<std::size_t>& selected);

    // The count phase: the same walks, filling filesTotal and foldersTotal.
    void countTreeSelection();
    void countListSelection(const std::vector<results::FileRow>& rows, const std::vector<std::size_t>& selected);

    // The recursive walk below `item` (the root item when called first).
    void saveTreeSelection(results::TreeItem item);
    void saveListSelection(const std::vector<results::FileRow>& rows, const std::vector<std::size_t>& selected);
    // The files that belong directly to the folder at `item` into
    // `targetFolder`; the root variant takes the root item's.
    void saveFolderFiles(results::TreeItem item, const std::string& targetFolder);
    void saveRootFiles();

    // Once a save has read a name from a file record, file names are read
    // for the rest of the run.
    bool namesForFiles() const { return namesForFiles_; }

    // The tree item "Root" (the first top-level item), kNoItem when empty.
    results::TreeItem rootItem() const;
    // destinationRoot + the texts of the item's ancestors below the root
    // item and its own, each cleaned as a recovered name.
    std::string folderPathOf(results::TreeItem item) const;

private:
    // Clears the flags, answers and counters of the walk a save run starts.
    void startRun(SaveSource source);
    void countFolder();
    void countFiles(std::uint64_t files, std::uint64_t bytes);
    // Counts the files `walk` finds, as the count phase would, as not
    // written: their folder could not be made.
    void filesNotWritten(const std::function<void()>& walk);
    void countFileRow(const results::FileRow& row);
    // Writes one file of a folder, its entry completed by its volume first.
    void saveFolderFile(const results::FolderFile& file, const std::string& targetFolder);
    // Writes the file of one row of a file list.
    void saveRow(const results::FileRow& row, const std::string& targetFolder);
    void saveFolderRecursively(results::TreeItem item, const std::string& targetFolder);
    // Recreates one folder at `path` (only counts it in the count phase) and
    // saves it with everything below it; a folder that cannot be made is skipped.
    void saveSubfolder(results::TreeItem item, const std::string& path);
    void maybeSaveRootFiles();
    // The folder of lost directories when nothing was found for it: not
    // saved as an empty folder.
    bool isEmptyMiscellaneous(results::TreeItem item) const;

    SaveSession& session_;
    SavePrompts& prompts_;
    SaveScan scan_;
    const results::ResultsTree* tree_ = nullptr;  // the results' tree, null without results
    bool counting_ = false;
    // Where a count goes instead of the save's totals (filesNotWritten).
    std::uint64_t* tally_ = nullptr;
    bool namesForFiles_ = false;
};

}  // namespace salvage::save
