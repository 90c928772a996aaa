#pragma once
// The results of one scan as its consumers walk them, whatever the file
// system: the tree of folder items, and for each folder item its files as
// typed entries. The save engine, the command line and the desktop program
// ask this; where the entries are kept (a folder's own directory read again
// from the disk, or the file records a scan collected) is the business of the
// implementation.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/file_entry.h"
#include "common/file_row.h"
#include "results/entry_vector.h"
#include "results/folder_node.h"

namespace salvage::results {

class ResultsTree;

// One file of a folder of the results.
struct FolderFile {
    static constexpr std::size_t kNotKept = static_cast<std::size_t>(-1);

    FileEntry entry;
    // Where the scan keeps the file's record, so that what a reader completes
    // later (its name and size from the file record) is kept with it;
    // kNotKept when the entry was listed afresh and holds all there is.
    std::size_t kept = kNotKept;
};

class ScanResults {
public:
    virtual ~ScanResults() = default;

    virtual const ResultsTree& tree() const = 0;

    // The file list of the folder at `item`: its sub-folders' rows first
    // (each with its tree item), then its files, live and deleted.
    virtual std::vector<FileRow> folderRows(TreeItem item) = 0;

    // The files directly in the folder at `item` ("Root": the root's own
    // files), in listing order; never folders. A folder without a directory
    // of its own (the folder of lost directories on FAT) has none.
    virtual std::vector<FolderFile> folderFiles(TreeItem item) = 0;

    // True when the folder at `item` is one the results leave out (the file
    // system's own folders while they are not shown): it is not saved.
    virtual bool hiddenFolder(TreeItem /*item*/) const { return false; }
    // Keeps what a reader completed of a file given by folderFiles (its name
    // and size), so that listing the folder again need not read it again.
    virtual void keepCompleted(const FolderFile& file) = 0;
};

// The files of a folder whose entries the scan kept as file records
// (exFAT, NTFS): the records whose parent is `parent`, in vector order.
std::vector<FolderFile> keptFolderFiles(const EntryVector& entries, std::uint64_t parent);
// Writes the completed name and size of `file` back into its record.
void keepCompletedEntry(EntryVector& entries, const FolderFile& file);

// The files of a folder listed afresh (FAT): the rows that are files and
// carry a name.
std::vector<FolderFile> listedFolderFiles(const std::vector<FileRow>& rows);

}  // namespace salvage::results
