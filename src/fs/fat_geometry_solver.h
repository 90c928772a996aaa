#pragma once
// Solves the cluster geometry of a FAT volume whose boot sector is unusable
// from directory clusters found by a sweep: two clusters R and W at sectors T
// and S fix the sectors per cluster Q = (S - T) / (W - R) and the start of
// cluster 0, T - R * Q. Pure: the sweep feeds it what it finds.

#include <cstdint>
#include <optional>

namespace salvage::fs {

struct SolvedFatGeometry {
    std::uint32_t sectorsPerCluster = 0;
    std::uint64_t cluster0Start = 0;
    std::uint64_t fatSectors = 0;  // both FATs together
};

class FatGeometrySolver {
public:
    // `firstSector` of the volume and its reserved sectors; FAT16 counts 32
    // root-directory sectors between the FATs and the data area.
    FatGeometrySolver(bool fat16, std::uint64_t firstSector, std::uint32_t reserveSectors)
        : fat16_(fat16), firstSector_(firstSector), reserveSectors_(reserveSectors) {}

    // A directory cluster whose "." entry names `cluster`, found at `sector`
    // (sectors in increasing order). Returns the geometry on the first pair
    // that agrees; otherwise the new cluster becomes the reference.
    std::optional<SolvedFatGeometry> add(std::uint64_t sector, std::uint32_t cluster);

private:
    // FAT sectors implied by cluster `c` at `sector` with `q` sectors per
    // cluster; nullopt when the data area would begin before the FATs.
    std::optional<std::uint64_t> fatSize(std::uint64_t sector, std::uint32_t c, std::uint64_t q) const;

    bool fat16_;
    std::uint64_t firstSector_;
    std::uint32_t reserveSectors_;
    bool haveReference_ = false;
    std::uint64_t refSector_ = 0;   // T
    std::uint32_t refCluster_ = 0;  // R
};

}  // namespace salvage::fs
