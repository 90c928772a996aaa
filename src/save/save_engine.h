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
#include "results/entry_vector.h"
#include "results/results_tree.h"
#include "save/file_writers.h"
#include "save/save_prompts.h"
#include "save/save_session.h"

namespace salvage::save {

// The file rows of a FAT folder as the folder listing gives them (cluster 0:
// the root directory), deleted files included.
using FatFolderLister = std::function<std::vector<results::FileRow>(std::uint32_t folderCluster)>;

// The file rows of the FAT folder at a tree item ("Root": the root
// directories), deleted files included.
using FolderItemLister = std::function<std::vector<results::FileRow>(results::TreeItem folder)>;

// The volume a FAT file was listed from when a scan holds several (Deep
// Search); null: the scan's own volume.
using EntryVolume = std::function<SaveVolume(const results::FileEntry& entry)>;

// What a save reads: the scan's results and its volume.
struct SaveScan {
    const results::ResultsTree* tree = nullptr;
    results::EntryVector* entries = nullptr;  // exFAT and NTFS files, sorted by parent
    FatFolderLister listFatFolder;            // FAT16 and FAT32
    // FAT16 and FAT32 by tree item; when set, it is asked instead of
    // listFatFolder (folders of several file systems may share a cluster).
    FolderItemLister listFolderItem;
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

// The number of the root folder of exFAT and NTFS volumes.
constexpr std::uint64_t kEntryRootFolder = 5;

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
    // The files that belong directly to one folder (self number) into
    // `targetFolder`; the root variants take the root's number.
    void saveFolderFiles(std::uint64_t folderSelf, const std::string& targetFolder);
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
    // FAT: a folder's files are read from its own directory on the disk, not
    // taken from the scan's entry records.
    bool foldersReadFromDisk() const;
    void countFolder();
    void countFiles(std::uint64_t files, std::uint64_t bytes);
    // Counts the files `walk` finds, as the count phase would, as not
    // written: their folder could not be made.
    void filesNotWritten(const std::function<void()>& walk);
    void countFileRow(const results::FileRow& row);
    void saveFatFolderFiles(std::uint32_t cluster, const std::string& targetFolder);
    // The files of the folder at `item` (self number `self`).
    void saveItemFiles(results::TreeItem item, std::uint64_t self, const std::string& targetFolder);
    void saveFatRows(const std::vector<results::FileRow>& rows, const std::string& targetFolder);
    void saveEntryFolderFiles(std::uint64_t parent, const std::string& targetFolder);
    // Writes the file of one row of a file list (or of a FAT folder's listing).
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
    bool counting_ = false;
    // Where a count goes instead of the save's totals (filesNotWritten).
    std::uint64_t* tally_ = nullptr;
    bool namesForFiles_ = false;
};

}  // namespace salvage::save
