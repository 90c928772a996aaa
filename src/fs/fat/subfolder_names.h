#pragma once
// Giving the child folders of a results-tree folder the names that the
// folder's own directory holds for them.

#include <cstdint>
#include <vector>

#include "fs/fat/fat_chain.h"
#include "fs/fat/fat_entry.h"
#include "fs/folder_list_hooks.h"
#include "results/results_tree.h"

namespace salvage::fs {

struct SubfolderName {
    std::uint32_t cluster = 0;  // stored first cluster of the folder entry
    std::string name;           // display name
    bool deleted = false;
};

struct SectorSubfolders {
    std::vector<SubfolderName> folders;
    bool endOfDirectory = false;
};

// The folder entries of one directory sector (reading only).
SectorSubfolders readSubfolderNames(SectorSpan sector, std::uint64_t sectorNumber, const SectorFetch& fetch = {});

// Renames the children of `folderItem` whose node has self = an entry's
// cluster and parent = `folderCluster`, and marks them deleted when the entry
// is. In Deep Search a name one of the item's other children already has
// gets "_" and the self number appended.
void nameSubfolders(results::ResultsTree& tree, results::TreeItem folderItem, std::uint32_t folderCluster,
                    const std::vector<SubfolderName>& names, bool deepSearch);

struct SubfolderNamingContext {
    const FatSectorSource* source = nullptr;
    std::string fileSystem;
    PartitionParams params;
    KnownFolderTest knownFolder;
    bool deepSearch = false;
    FolderListHooks hooks;
    // A reader of the FAT shared by several namings (its block stays in
    // memory from one folder to the next); null: one of its own.
    FatCellReader* cells = nullptr;
};

// Follows the folder's listing chain and names its children from every
// sector, until the end of the directory or a cancel.
void nameSubfoldersFromDirectory(const SubfolderNamingContext& ctx, results::ResultsTree& tree,
                                 results::TreeItem folderItem, std::uint32_t folderCluster);

}  // namespace salvage::fs
