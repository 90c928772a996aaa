#pragma once
// Turns what the Deep Search FAT sweep found into file systems: boot sectors
// matched with the directory clusters that fit their geometry, geometries
// worked out from pairs of directory clusters where no boot sector is left,
// the FATs of file systems whose boot sector is gone, and the names of the
// folders their root directories hold.

#include <cstdint>
#include <optional>

#include "fs/boot_sector_fields.h"
#include "fs/fat/fat_copy_search.h"
#include "fs/fat/pair_geometry.h"
#include "fs/fat/root_check.h"
#include "fs/volume_reader.h"
#include "search/deep/deep_search.h"

namespace salvage::search::deep {

using fs::PairGeometry;
using fs::pairGeometry;

// Matches directory rows to file systems. Incremental runs (while the sweep
// runs) take boot sectors only; the final run also derives file systems
// from pairs of directory clusters, gives every row a file system (or
// kNoFileSystem) and merges the orphan sectors.
void analyseFileSystems(DeepSearchState& state, bool incremental);

// Moves the orphan directory sectors into the directory rows, one per
// cluster of the first file system.
void mergeOrphanDirs(DeepSearchState& state);

// No directory cluster at all: the first boot sector's file system is the
// target, and the root check says whether its root directory holds names.
void useFirstBootSector(const fs::VolumeReader& device, DeepSearchState& state);

// Searches the FAT of every file system that has no FAT position.
void locateFats(const fs::VolumeReader& device, DeepSearchState& state);

using fs::searchFats;

// True for the first sector of a FAT copy of `kind` (fs/boot_sector_fields.h).
using fs::isFatStart;

// Reads the root directories of the file systems found into the root-name
// table, each once per scan: an incremental run the first one's, the final
// run those not read yet.
void harvestRootNames(const fs::VolumeReader& device, DeepSearchState& state, bool incremental);

using fs::checkRootDirectory;

// Puts file system `number` (from 1) into the state's target.
void loadFileSystemParams(DeepSearchState& state, std::uint64_t number);

}  // namespace salvage::search::deep
