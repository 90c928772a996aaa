#pragma once
// What the file list shows for a folder of the results: its sub-folders
// first, then its files, live and deleted, read again from the disk by the
// reader of its file system. Also the naming of folders from their parent's
// directory, which the results tree does when a folder is opened or expanded.

#include <cstdint>
#include <string>
#include <vector>

#include "fs/fat/fat_chain.h"
#include "fs/folder_list_hooks.h"
#include "common/file_row.h"
#include "search/basic/basic_search.h"

namespace salvage::search {

struct FolderContents {
    std::vector<results::FileRow> rows;
    std::uint64_t listedFolders = 0;
    std::uint64_t listedFiles = 0;
    bool cancelled = false;
};

// The target the files of a folder are read with: the scan's own, or in a
// Deep Search of FAT the file system with that Cluster0Start (the first one
// when none has it).
fs::ScanTarget folderTarget(const BasicSearchState& state, std::uint64_t cluster0Start);

// The columns of a scan's file list: the FAT list in a Basic Search of FAT,
// the entry list otherwise.
const results::FileListColumns& fileListColumns(const BasicSearchState& state);

// The self number a folder is listed by: "Root" is 0 on FAT and 5 on exFAT
// and NTFS; other folders their node's self number.
std::uint64_t folderSelf(const BasicSearchState& state, results::TreeItem item);

// FAT: renames the child folders of `item` from the entries of its own
// directory, once per folder (the node's `named`). Nothing for "Root",
// "KVR_Miscellaneous", folders without children and other file systems.
// `cells`, when given, is a FAT reader shared with other namings.
void nameChildFolders(storage::SectorReader& reader, BasicSearchState& state, results::TreeItem item,
                      const fs::FolderListHooks& hooks = {}, fs::FatCellReader* cells = nullptr);

// Expanding a folder: each child not yet named gets its children named.
void nameGrandchildren(storage::SectorReader& reader, BasicSearchState& state, results::TreeItem item);

// Every folder of the tree named from its parent's directory, as expanding
// every folder would do.
void nameAllFolders(storage::SectorReader& reader, BasicSearchState& state);

// True when the entry, listed in the folder with self number `folder`, is
// one of the file system's own files and the state leaves them out
// (showSystemFiles off).
bool hiddenSystemEntry(const BasicSearchState& state, const results::FileEntry& entry, std::uint64_t folder);
// The same for a folder of the tree.
bool hiddenSystemFolder(const BasicSearchState& state, results::TreeItem item);

// The populate work for a selected folder: naming (FAT), the "FOLDER" rows,
// the file rows with the deleted files whose clusters newer data took marked
// overwritten, and the node's fileCount; the file system's own files only
// when the state shows them.
FolderContents listFolderContents(storage::SectorReader& reader, BasicSearchState& state, results::TreeItem item,
                                  const fs::FolderListHooks& hooks = {});

// The "FOLDER" rows of a folder's child items, without repeats.
void listSubfolders(const BasicSearchState& state, results::TreeItem item, FolderContents& out,
                    const fs::FolderListHooks& hooks = {});

// The results count as empty when the tree holds only "Root", or "Root"
// with "KVR_Miscellaneous" as its only child, and no file was listed.
bool resultsEmpty(const BasicSearchState& state, std::uint64_t filesListedSinceScan);

}  // namespace salvage::search
