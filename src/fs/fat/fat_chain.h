#pragma once
// Cluster chains in the first (or second) FAT.
//
// FAT16 cells are 16-bit, 256 per sector; FAT32 (and exFAT) cells are 32-bit,
// 128 per sector, with the upper four bits ignored. Values below 2 and the
// end-of-chain ranges (0xFFF7.. / 0x0FFFFFF7..) end a chain.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/partition_params.h"
#include "fs/fat/fat_sector_source.h"
#include "fs/file_data.h"

namespace salvage::fs {

enum class FatCellWidth { Bits16, Bits32 };

// FAT16 reads 16-bit cells; FAT32 and exFAT 32-bit ones.
FatCellWidth cellWidthFor(FileSystemKind fileSystem);

// True for a cluster that is the self number of a folder already placed in
// the results tree (the TreeItemTable). Chains for listing stop there.
using KnownFolderTest = std::function<bool(std::uint32_t cluster)>;

// Reads cells of one FAT. FAT32 sectors are read in blocks of 512 sectors
// when the FAT is larger than that, else one sector at a time; a block in
// memory serves every cell inside it without a new read. With a mirror (the
// second FAT), a block of the first that cannot be read is read from the
// mirror, and when that fails too, the cell's own sector is read from
// either copy: an unreadable FAT sector costs nothing while its copy reads.
class FatCellReader {
public:
    FatCellReader(const FatSectorSource& source, FatCellWidth width, std::uint32_t sectorsPerFat,
                  std::uint64_t firstFatSector, std::uint64_t mirrorFatSector = 0);

    // The cell of `cluster`, upper four bits cleared for 32-bit cells; nullopt
    // when the cell lies outside the FAT or its sector cannot be read.
    std::optional<std::uint32_t> cell(std::uint32_t cluster);

    // Next-cluster values that end a chain.
    bool endsChain(std::uint32_t next) const;

    FatCellWidth width() const { return width_; }
    std::uint32_t sectorsPerFat() const { return sectorsPerFat_; }
    std::uint64_t readCount() const { return readCount_; }

private:
    const FatSectorSource& source_;
    FatCellWidth width_;
    std::uint32_t sectorsPerFat_;
    std::uint64_t firstFatSector_;
    std::uint64_t mirrorFatSector_;  // 0: no mirror
    std::vector<std::uint8_t> block_;
    std::uint64_t blockFirst_ = 0;  // FAT-relative sector of block_[0]
    std::uint32_t blockSectors_ = 0;
    std::uint64_t readCount_ = 0;

    bool readBlock(std::uint64_t first, std::uint32_t count);
};

struct ChainRules {
    std::uint64_t maxLength = 0;        // cells the chain may hold
    KnownFolderTest stopAtKnownFolder;  // empty: never stops at a folder
};

// The walk behind every variant: starts with `first`, follows the cells, ends
// at an end value, an unreadable cell, the length limit, a known folder, or a
// cluster met before (a loop).
std::vector<std::uint32_t> walkFatChain(std::uint32_t first, FatCellReader& cells, const ChainRules& rules);

// Listing chain: root and folder listing and sub-folder naming. Ends at a
// known folder; at most SPF × 128 cells, and the first cluster alone when
// the FAT's size is not known (SPF 0).
// `secondFAT` (0: none) is the mirror read where the first FAT cannot be.
std::vector<std::uint32_t> getFatChain(std::uint32_t first, FileSystemKind fileSystem, std::uint32_t SPF,
                                       std::uint64_t firstFAT, const FatSectorSource& source,
                                       const KnownFolderTest& knownFolder, std::uint64_t secondFAT = 0);

// The chain of a whole file for saving, from `firstCluster`, only when it is
// complete: exactly `clustersNeeded` clusters, each followed by a cluster of 2
// or more below the bad-cluster mark, and the last cell marking the end of
// the chain (0xFFF8.. / 0x0FFFFFF8..). A deleted file's cells are free, so
// its chain is incomplete. The walk is bounded by `clustersNeeded`, so a
// looping chain is simply incomplete.
std::optional<std::vector<std::uint32_t>> readCompleteChain(FatCellReader& cells, std::uint32_t firstCluster,
                                                            std::uint64_t clustersNeeded);

// The sectors of a chain, consecutive clusters joined: cluster C starts at
// `cluster0Start` + C × `spc`.
FileData chainData(const std::vector<std::uint32_t>& chain, std::uint64_t cluster0Start, std::uint32_t spc);

}  // namespace salvage::fs
