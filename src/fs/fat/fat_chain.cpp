#include "fs/fat/fat_chain.h"

#include <algorithm>
#include <new>
#include <unordered_set>

#include "common/bytes.h"
#include "fs/fat/memory_failure.h"

namespace salvage::fs {
namespace {

constexpr std::uint32_t kFat16CellsPerSector = 256;
constexpr std::uint32_t kFat32CellsPerSector = 128;
constexpr std::uint32_t kFatBlockSectors = 512;
constexpr std::uint32_t kFat16EndOfChain = 0xFFF7;
constexpr std::uint32_t kFat32EndOfChain = 0x0FFFFFF7;
constexpr std::uint32_t kFat32CellMask = 0x0FFFFFFF;
// Listing chains may hold as many cells as 128 per FAT sector.
constexpr std::uint64_t kListingCellsPerFatSector = 128;

}  // namespace

FatCellWidth cellWidthFor(FileSystemKind fileSystem) {
    return fileSystem == FileSystemKind::Fat16 ? FatCellWidth::Bits16 : FatCellWidth::Bits32;
}

FatCellReader::FatCellReader(const FatSectorSource& source, FatCellWidth width, std::uint32_t sectorsPerFat,
                             std::uint64_t firstFatSector, std::uint64_t mirrorFatSector)
    : source_(source),
      width_(width),
      sectorsPerFat_(sectorsPerFat),
      firstFatSector_(firstFatSector),
      mirrorFatSector_(mirrorFatSector == firstFatSector ? 0 : mirrorFatSector) {}

bool FatCellReader::readBlock(std::uint64_t first, std::uint32_t count) {
    try {
        block_.resize(static_cast<std::size_t>(count) * kSectorSize);
    } catch (const std::bad_alloc&) {
        endOnMemoryFailure(kFatBlockMemoryMessage);
    }
    ++readCount_;
    if (source_.read(firstFatSector_ + first, count, block_.data())) return true;
    if (mirrorFatSector_ == 0) return false;
    ++readCount_;
    return source_.read(mirrorFatSector_ + first, count, block_.data());
}

bool FatCellReader::endsChain(std::uint32_t next) const {
    if (next < 2) return true;
    return width_ == FatCellWidth::Bits16 ? next >= kFat16EndOfChain : next >= kFat32EndOfChain;
}

std::optional<std::uint32_t> FatCellReader::cell(std::uint32_t cluster) {
    const std::uint32_t perSector = width_ == FatCellWidth::Bits16 ? kFat16CellsPerSector : kFat32CellsPerSector;
    const std::uint64_t fatSector = cluster / perSector;
    if (fatSector >= sectorsPerFat_) return std::nullopt;

    if (blockSectors_ == 0 || fatSector < blockFirst_ || fatSector >= blockFirst_ + blockSectors_) {
        // FAT16 reads one sector per cell, as do FATs of at most 512 sectors;
        // larger FAT32 tables are read 512 sectors at a time.
        const bool blocks = width_ == FatCellWidth::Bits32 && sectorsPerFat_ > kFatBlockSectors;
        const std::uint64_t first = blocks ? fatSector - fatSector % kFatBlockSectors : fatSector;
        const std::uint64_t left = sectorsPerFat_ - first;
        const auto count = static_cast<std::uint32_t>(blocks ? std::min<std::uint64_t>(kFatBlockSectors, left) : 1);
        if (readBlock(first, count)) {
            blockFirst_ = first;
            blockSectors_ = count;
        } else if (count > 1 && mirrorFatSector_ != 0 && readBlock(fatSector, 1)) {
            // Neither copy reads whole: the cell's own sector from either.
            blockFirst_ = fatSector;
            blockSectors_ = 1;
        } else {
            blockSectors_ = 0;
            return std::nullopt;
        }
    }
    const std::size_t byteInBlock = static_cast<std::size_t>(fatSector - blockFirst_) * kSectorSize +
                                    static_cast<std::size_t>(cluster % perSector) * (perSector == 256 ? 2 : 4);
    if (width_ == FatCellWidth::Bits16) return le16(block_.data(), byteInBlock);
    return le32(block_.data(), byteInBlock) & kFat32CellMask;
}

std::vector<std::uint32_t> walkFatChain(std::uint32_t first, FatCellReader& cells, const ChainRules& rules) {
    std::vector<std::uint32_t> chain;
    if (rules.maxLength == 0) return chain;
    std::unordered_set<std::uint32_t> seen;
    try {
        chain.push_back(first);
        seen.insert(first);
        std::uint32_t current = first;
        while (chain.size() < rules.maxLength) {
            const auto next = cells.cell(current);
            if (!next || cells.endsChain(*next)) break;
            if (rules.stopAtKnownFolder && rules.stopAtKnownFolder(*next)) break;
            if (!seen.insert(*next).second) break;  // a loop: the chain has come round
            chain.push_back(*next);
            current = *next;
        }
    } catch (const std::bad_alloc&) {
        endOnMemoryFailure(kChainElementMemoryMessage);
    }
    return chain;
}

std::vector<std::uint32_t> getFatChain(std::uint32_t first, FileSystemKind fileSystem, std::uint32_t SPF,
                                       std::uint64_t firstFAT, const FatSectorSource& source,
                                       const KnownFolderTest& knownFolder, std::uint64_t secondFAT) {
    FatCellReader cells(source, cellWidthFor(fileSystem), SPF, firstFAT, secondFAT);
    // Without a FAT (a file system worked out from its directories alone)
    // a directory is its first cluster.
    const std::uint64_t cellLimit = std::max<std::uint64_t>(std::uint64_t{SPF} * kListingCellsPerFatSector, 1);
    return walkFatChain(first, cells, {cellLimit, knownFolder});
}

std::optional<std::vector<std::uint32_t>> readCompleteChain(FatCellReader& cells, std::uint32_t firstCluster,
                                                            std::uint64_t clustersNeeded) {
    const bool fat32 = cells.width() == FatCellWidth::Bits32;
    if (clustersNeeded == 0 || firstCluster < 2 || cells.sectorsPerFat() == 0) return std::nullopt;
    // A FAT cannot describe more clusters than it has cells.
    const std::uint64_t cellCount =
        std::uint64_t{cells.sectorsPerFat()} * (fat32 ? kFat32CellsPerSector : kFat16CellsPerSector);
    if (clustersNeeded > cellCount) return std::nullopt;

    // The bad-cluster mark; the values above it end a chain.
    const std::uint32_t bad = fat32 ? kFat32EndOfChain : kFat16EndOfChain;
    std::vector<std::uint32_t> chain;
    chain.reserve(static_cast<std::size_t>(clustersNeeded));
    std::uint32_t cluster = firstCluster;
    while (true) {
        chain.push_back(cluster);
        const auto cell = cells.cell(cluster);
        if (!cell) return std::nullopt;
        if (chain.size() == clustersNeeded) {
            if (*cell > bad) return chain;
            return std::nullopt;
        }
        // A next cluster: not free, not reserved, not bad, not the end.
        if (*cell < 2 || *cell >= bad) return std::nullopt;
        cluster = *cell;
    }
}

FileData chainData(const std::vector<std::uint32_t>& chain, std::uint64_t cluster0Start, std::uint32_t spc) {
    FileData data;
    for (std::uint32_t cluster : chain) {
        appendExtent(data.extents, {cluster0Start + std::uint64_t{spc} * cluster, spc, false});
    }
    return data;
}

}  // namespace salvage::fs
