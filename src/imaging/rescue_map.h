#pragma once
// The record of an imaging run: every byte of the source is in exactly one
// block, and each block says how far its reading got. The blocks are kept
// sorted, touching, covering [0, size) and merged where neighbours share a
// status, so the record of a disk that failed everywhere stays as small as
// its pattern of failures allows.

#include <cstdint>
#include <optional>
#include <vector>

namespace salvage::imaging {

// The block states, as the mapfile writes them.
enum class BlockStatus : char {
    NonTried = '?',    // not read yet
    NonTrimmed = '*',  // a large read failed here; its edges are still to be read sector by sector
    NonScraped = '/',  // trimmed: what lies between the failed edges is still to be read sector by sector
    Bad = '-',         // read sector by sector and failed
    Finished = '+',    // read and copied
};

// The pass a run was in, as the mapfile's current-status line writes it.
enum class RescuePhase : char {
    Copying = '?',
    Trimming = '*',
    Scraping = '/',
    Retrying = '-',
    Filling = 'F',     // written by other tools; read back, never entered here
    Generating = 'G',  // likewise
    Finished = '+',
};

struct MapBlock {
    std::uint64_t pos = 0;
    std::uint64_t size = 0;
    BlockStatus status = BlockStatus::NonTried;

    std::uint64_t end() const { return pos + size; }
    bool operator==(const MapBlock&) const = default;
};

class RescueMap {
public:
    // A map of `size` bytes, all non-tried.
    explicit RescueMap(std::uint64_t size = 0);
    // A map of `blocks`, which must start at 0 and follow each other (the
    // mapfile reader checks that); neighbours of one status are merged.
    static RescueMap fromBlocks(const std::vector<MapBlock>& blocks);

    std::uint64_t size() const { return size_; }
    const std::vector<MapBlock>& blocks() const { return blocks_; }

    // Marks [pos, pos + size) with `status` (cut at the map's end).
    void mark(std::uint64_t pos, std::uint64_t size, BlockStatus status);
    // The status of the byte at `pos` (past the end: Finished, nothing to do).
    BlockStatus statusAt(std::uint64_t pos) const;

    // The first block of `status` that ends after `from`, cut to start at
    // `from` at the earliest; nullopt when none is left.
    std::optional<MapBlock> nextBlock(BlockStatus status, std::uint64_t from) const;
    // The last block of `status` that starts before `before`, cut to end at
    // `before` at the latest.
    std::optional<MapBlock> previousBlock(BlockStatus status, std::uint64_t before) const;

    // Bytes in blocks of `status`.
    std::uint64_t bytesWith(BlockStatus status) const;
    // Separate areas of `status` (blocks, after merging).
    std::uint64_t areasWith(BlockStatus status) const;

    // Grows a map read from a file that ended early (the rest is non-tried).
    void extendTo(std::uint64_t size);

    RescuePhase phase = RescuePhase::Copying;
    std::uint64_t currentPos = 0;
    int currentPass = 1;

    // Same blocks (the current position and phase are progress, not content).
    bool sameBlocks(const RescueMap& other) const { return size_ == other.size_ && blocks_ == other.blocks_; }

private:
    std::uint64_t size_;
    std::vector<MapBlock> blocks_;  // sorted, touching, no two neighbours of one status
};

}  // namespace salvage::imaging
