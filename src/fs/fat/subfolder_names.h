#pragma once
// The folder entries of a FAT directory, read for naming the child folders
// of a results-tree folder (the renaming itself is the search's).

#include <cstdint>
#include <functional>
#include <vector>

#include "fs/fat/fat_chain.h"
#include "fs/fat/fat_geometry.h"
#include "fs/fat/fat_entry.h"
#include "fs/folder_list_hooks.h"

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

struct SubfolderNamingContext {
    const FatSectorSource* source = nullptr;
    FileSystemKind fileSystem = FileSystemKind::Unknown;  // FAT16 or FAT32; anything else reads as FAT32
    FatGeometry geometry;
    KnownFolderTest knownFolder;
    FolderListHooks hooks;
    // A reader of the FAT shared by several namings (its block stays in
    // memory from one folder to the next); null: one of its own.
    FatCellReader* cells = nullptr;
};

// Follows the folder's listing chain and hands the folder entries of every
// sector to `found`, until the end of the directory or a cancel.
using SubfolderSink = std::function<void(const std::vector<SubfolderName>& folders)>;
void readSubfoldersFromDirectory(const SubfolderNamingContext& ctx, std::uint32_t folderCluster,
                                 const SubfolderSink& found);

}  // namespace salvage::fs
