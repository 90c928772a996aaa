#pragma once
// Which file system a directory sector without "." and ".." belongs to when
// Deep Search found several on one disk (a card formatted anew over an older
// volume of another geometry). The merge gives every such orphan to the
// first file system; here each one goes to the file system under whose
// geometry the data of its files begins the way their types begin.

#include <cstdint>
#include <span>

#include "fs/volume_reader.h"

namespace salvage::search {
struct DeepSearchState;
}

namespace salvage::search::deep {

// Where one file system's clusters lie.
struct ClusterGeometry {
    std::uint64_t cluster0Start = 0;
    std::uint64_t spc = 0;
};

// How well the files of one directory sector fit `geometry`: +1 for each
// file whose first sector there begins as its type does, −1 for each whose
// first sector fails its type's structure or is all zeros; files of a type
// without a rule count only when they read as zeros. At most `maxFiles`
// files are weighed.
int orphanFitScore(const fs::VolumeReader& device, std::span<const std::uint8_t> directorySector,
                   const ClusterGeometry& geometry, unsigned maxFiles = 4);

// Moves each orphan row to the file system its files fit best, when that is
// strictly better than the one it has. Nothing changes with fewer than two
// file systems.
void assignOrphansByContent(const fs::VolumeReader& device, DeepSearchState& state);

}  // namespace salvage::search::deep
