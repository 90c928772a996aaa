/*
 * Follows a file's cluster chain through a FAT and turns it into sector extents. readCompleteChain
 * locates and decodes one cell per cluster, loading a FAT sector only when the cell lies in a
 * different one from the last. It gives up with nullopt at the first inconsistency, so chainData
 * can be fed whole chains.
 */
#include "save/fat_file_chain.h"

#include <array>

#include "common/bytes.h"
#include "save/file_writer.h"

namespace salvage::save {

FatCellPosition fatCellPosition(std::uint32_t cluster, bool fat32) {
    // Cluster 300 is in sector 2 at offset 176 on FAT32, and in sector 1 at offset 88 on FAT16.
    if (fat32) return {cluster / 128u, (cluster % 128u) * 4u};
    return {cluster / 256u, (cluster % 256u) * 2u};
}

std::uint32_t decodeFatCell(std::span<const std::uint8_t, 512> sector, std::uint32_t offset, bool fat32) {
    // An offset past the sector yields 0, which the chain walk takes for a free cell and rejects.
    if (fat32) return offset + 4 <= 512 ? le32(sector.data(), offset) & 0x0FFFFFFFu : 0;
    return offset + 2 <= 512 ? le16(sector.data(), offset) : 0;
}

bool isEndOfChain(std::uint32_t cell, bool fat32) { return fat32 ? cell >= 0x0FFFFFF8u : cell >= 0xFFF8u; }

namespace {
// A next cluster that continues a chain: not free, not reserved, not bad,
// not the end.
bool isNextCluster(std::uint32_t cell, bool fat32) { return cell >= 2 && cell < (fat32 ? 0x0FFFFFF7u : 0xFFF7u); }
}  // namespace

std::optional<std::vector<std::uint32_t>> readCompleteChain(const SourceVolume& source, std::uint64_t fatStart,
                                                            std::uint32_t fatSectors, bool fat32,
                                                            std::uint32_t firstCluster, std::uint64_t clustersNeeded) {
    if (clustersNeeded == 0 || firstCluster < 2 || fatSectors == 0) return std::nullopt;
    // A FAT cannot describe more clusters than it has cells.
    const std::uint64_t cells = std::uint64_t{fatSectors} * (fat32 ? 128u : 256u);
    // This also bounds the reservation below by the size of the FAT.
    if (clustersNeeded > cells) return std::nullopt;

    std::array<std::uint8_t, 512> sector{};
    std::uint64_t loaded = UINT64_MAX;
    std::vector<std::uint32_t> chain;
    chain.reserve(static_cast<std::size_t>(clustersNeeded));
    std::uint32_t cluster = firstCluster;
    while (true) {
        chain.push_back(cluster);
        const FatCellPosition pos = fatCellPosition(cluster, fat32);
        // A cell may name a cluster the FAT has no room for, so the sector is checked before it is
        // read.
        if (pos.sector >= fatSectors) return std::nullopt;
        if (pos.sector != loaded) {
            if (!source.read(fatStart + pos.sector, 1, sector.data())) return std::nullopt;
            loaded = pos.sector;
        }
        const std::uint32_t cell = decodeFatCell(sector, pos.offset, fat32);
        // The cell of the last needed cluster must be an end mark; a chain that runs on is
        // rejected like one that stops early.
        if (chain.size() == clustersNeeded) {
            if (isEndOfChain(cell, fat32)) return chain;
            return std::nullopt;
        }
        if (!isNextCluster(cell, fat32)) return std::nullopt;
        cluster = cell;
    }
}

FileData chainData(const std::vector<std::uint32_t>& chain, std::uint64_t cluster0Start, std::uint32_t spc) {
    FileData data;
    for (std::uint32_t cluster : chain) {
        // With cluster0Start 1000 and spc 8, cluster 5 starts at sector 1040.
        appendExtent(data.extents, {cluster0Start + std::uint64_t{spc} * cluster, spc, false});
    }
    return data;
}

}  // namespace salvage::save
