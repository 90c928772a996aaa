#pragma once
// Everything one scan collects: the record tables, the EntryVector and the
// results tree. The application owns one; a test makes its own.

#include <mutex>

#include "results/entry_vector.h"
#include "results/file_check_cache.h"
#include "results/folder_table.h"
#include "results/results_tree.h"
#include "results/root_name_table.h"
#include "results/signature_file_table.h"
#include "results/tree_item_table.h"

namespace salvage::results {

struct ScanRecords {
    FolderTable folders;      // DirRecords (record table 1086)
    RootNameTable rootNames;  // RootEntryRecords (1087)
    TreeItemTable treeItems;  // Self_Clu -> tree item (1123)
    EntryVector entries;      // exFAT and NTFS files
    ResultsTree tree;
    // Deep Search: the files found by their signatures, by folder.
    SignatureFileTable signatureFiles;
    // The checks of the files listed so far.
    FileCheckCache fileChecks;
    // Held by placeFolder so that its steps (look up, insert, record the
    // item) run as one against a concurrent placement.
    std::mutex placement;

    // What a new parameter computation empties: the directory records.
    void clearDirectoryRecords() { folders.clear(); }

    // Everything, for a new scan or a loaded log.
    void clearAll() {
        folders.clear();
        rootNames.clear();
        treeItems.clear();
        entries.clear();
        tree.clear();
        signatureFiles.clear();
        fileChecks.clear();
    }
};

}  // namespace salvage::results
