#pragma once
// The cluster chain of a live FAT file, taken from a FAT when it is complete.
// A deleted file's chain is gone (its cells are free), so its data is read
// contiguously from its first cluster instead.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "save/file_data.h"

namespace salvage::save {

struct SourceVolume;

// The cell of `cluster` in a FAT: the sector from the FAT's start and the
// byte offset in it (FAT16: 256 two-byte cells per sector; FAT32: 128
// four-byte cells, upper four bits ignored).
struct FatCellPosition {
    std::uint64_t sector = 0;
    std::uint32_t offset = 0;
};
FatCellPosition fatCellPosition(std::uint32_t cluster, bool fat32);
std::uint32_t decodeFatCell(std::span<const std::uint8_t, 512> sector, std::uint32_t offset, bool fat32);
bool isEndOfChain(std::uint32_t cell, bool fat32);

// Reads the chain from `firstCluster` in the FAT at absolute sector
// `fatStart` with `fatSectors` sectors. Returns it only when it is complete:
// exactly `clustersNeeded` clusters, each followed by a cluster of 2 or more,
// and the last cell marking the end of the chain. The walk is bounded by
// `clustersNeeded`, so a looping chain is simply incomplete.
std::optional<std::vector<std::uint32_t>> readCompleteChain(const SourceVolume& source, std::uint64_t fatStart,
                                                            std::uint32_t fatSectors, bool fat32,
                                                            std::uint32_t firstCluster, std::uint64_t clustersNeeded);

// The sectors of a chain, consecutive clusters joined: cluster C starts at
// `cluster0Start` + C × `spc`.
FileData chainData(const std::vector<std::uint32_t>& chain, std::uint64_t cluster0Start, std::uint32_t spc);

}  // namespace salvage::save
