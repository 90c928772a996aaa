#pragma once
// Listing one FAT folder into the results file list: every file of the
// folder, live and deleted, with the FAT32 first-cluster correction for
// entries whose high half was lost, and the continuation of a broken folder
// whose chain ends too early.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/file_row.h"
#include "fs/fat/fat_chain.h"
#include "fs/fat/fat_geometry.h"
#include "fs/fat/fat_sector_source.h"
#include "fs/folder_list_hooks.h"

namespace salvage::fs {

struct FatListingContext {
    const FatSectorSource* source = nullptr;  // must be set
    FileSystemKind fileSystem = FileSystemKind::Unknown;  // FAT16 or FAT32; anything else reads as FAT32
    FatGeometry geometry;                     // where the volume's structures lie
    std::uint64_t byteLimit = UINT64_MAX;
    // A file whose size passes byteLimit is still listed (Basic Search: an
    // entry of a folder's own directory with a damaged size is a file whose
    // allocation says how much of it there is); false drops it (Deep lists,
    // where such an entry is more likely not one at all).
    bool listOversizedFiles = false;
    // One past the volume's last sector; 0 when not known. Bounds the
    // clusters a first-cluster correction may point to.
    std::uint64_t volumeEndSector = 0;
    // Self numbers of folders in the results tree: chains stop there.
    KnownFolderTest knownFolder;
    // The self number of the first folder under the tree root whose low 16
    // bits equal `lowHalf`; used by the root's cluster correction.
    std::function<std::optional<std::uint32_t>(std::uint16_t lowHalf)> rootFolderByLowHalf;
    // The list the rows are for: where the correction, the file-system
    // index and the attribute go (those it has).
    const results::FileListColumns* columns = &results::fatListColumns();
    int fileSystemIndex = 0;
    // Continue broken single-cluster folders (Basic Search only).
    bool continueBrokenFolders = true;
    // Cancellation (stop request or the populate window's Cancel).
    FolderListHooks hooks;
};

// One file as the listing understood it.
struct ListedFatFile {
    std::uint32_t storedCluster = 0;
    std::uint64_t correction = 0;  // H − 1 when H is not zero (0 when no correction)
    bool corrected = false;
    std::uint64_t effectiveCluster = 0;  // stored + correction + 1 when corrected, else stored
    std::uint32_t size = 0;
};

struct FatFolderListing {
    std::vector<ListedFatFile> files;  // in the order of the rows
    bool endedAtEndOfDirectory = false;
    bool stopped = false;
};

// Appends one row per file of folder `folderCluster` (0: the root) to `rows`.
FatFolderListing listFatFolder(const FatListingContext& ctx, std::vector<results::FileRow>& rows,
                               std::uint32_t folderCluster);

}  // namespace salvage::fs
