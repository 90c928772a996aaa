#pragma once
// The sectors of one directory in the order a listing reads them. The long
// name of an 8.3 entry may start in the directory's previous sector; where
// that sector lies on the disk depends on the chain: at the start of a
// cluster it is the last sector of the cluster before it in the chain,
// which need not be the sector just before on the disk. The trail answers
// a long-name walk's look-back with the sectors the listing read before.

#include <array>
#include <cstddef>
#include <cstdint>

#include "fs/fat/fat_entry.h"
#include "fs/fat/fat_sector_source.h"

namespace salvage::fs {

class DirectorySectorTrail {
public:
    explicit DirectorySectorTrail(const FatSectorSource& source) : source_(source) {}

    // `sector` is the directory sector about to be decoded.
    void enter(std::uint64_t sector);

    // For decodeFatEntry: sector (current − k) stands for the k-th sector
    // read before the current one. Before the directory's first sector there
    // is nothing, and the walk ends there.
    SectorFetch fetch() const;

private:
    // Two earlier sectors cover the longest name (20 parts of 32 bytes).
    static constexpr std::size_t kKept = 3;
    const FatSectorSource& source_;
    std::array<std::uint64_t, kKept> recent_{};  // [0] the current sector, [1] the one before, ...
    std::size_t count_ = 0;
};

}  // namespace salvage::fs
