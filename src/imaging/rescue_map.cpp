/*
 * Keeps a list of blocks that covers [0, size) without gaps and rewrites part of it when a range
 * changes status. mark() cuts the blocks it overlaps and rejoins equal neighbours, while
 * fromBlocks() and extendTo() merge as they append. The lookups by position are binary searches,
 * so they and mark() depend on the blocks staying sorted, touching and non-empty. Nothing here
 * locks, so a map shared between threads needs that from its caller.
 */
#include "imaging/rescue_map.h"

#include <algorithm>

namespace salvage::imaging {

RescueMap::RescueMap(std::uint64_t size) : size_(size) {
    if (size > 0) blocks_.push_back({0, size, BlockStatus::NonTried});
}

RescueMap RescueMap::fromBlocks(const std::vector<MapBlock>& blocks) {
    RescueMap map;
    for (const MapBlock& b : blocks) {
        // An empty block could stand between two blocks of one status and keep them from merging.
        if (b.size == 0) continue;
        if (!map.blocks_.empty() && map.blocks_.back().status == b.status)
            map.blocks_.back().size += b.size;
        else
            map.blocks_.push_back(b);
        map.size_ = b.end();
    }
    return map;
}

void RescueMap::mark(std::uint64_t pos, std::uint64_t size, BlockStatus status) {
    if (pos >= size_ || size == 0) return;
    // Taking the smaller value before adding keeps pos + size from overflowing when size is huge.
    const std::uint64_t end = pos + std::min(size, size_ - pos);
    // The blocks that overlap [pos, end): the first one ending after pos up
    // to the last one starting before end.
    auto first = std::upper_bound(blocks_.begin(), blocks_.end(), pos,
                                  [](std::uint64_t p, const MapBlock& b) { return p < b.end(); });
    // A block that starts exactly at end stays outside. Since pos < end, at least one block
    // overlaps, so first and last - 1 can be read below.
    auto last =
        std::lower_bound(first, blocks_.end(), end, [](const MapBlock& b, std::uint64_t e) { return b.pos < e; });
    std::vector<MapBlock> replacement;
    replacement.reserve(3);
    if (first->pos < pos) replacement.push_back({first->pos, pos - first->pos, first->status});
    replacement.push_back({pos, end - pos, status});
    const MapBlock& tail = *(last - 1);
    if (tail.end() > end) replacement.push_back({end, tail.end() - end, tail.status});
    // Neighbours of the same status join the new block.
    auto from = first;
    auto to = last;
    if (from != blocks_.begin() && (from - 1)->status == replacement.front().status) {
        --from;
        // The size is worked out from the old pos, so it has to change first.
        replacement.front().size += replacement.front().pos - from->pos;
        replacement.front().pos = from->pos;
    }
    if (to != blocks_.end() && to->status == replacement.back().status) {
        replacement.back().size += to->size;
        ++to;
    }
    // Within the replacement itself.
    std::vector<MapBlock> merged;
    // Marking 10 bytes at 30 as Finished inside a Finished block {20, 30} gives the pieces {20,
    // 10}, {30, 10} and {40, 10}, which fold back into {20, 30}.
    for (const MapBlock& b : replacement) {
        if (!merged.empty() && merged.back().status == b.status)
            merged.back().size += b.size;
        else
            merged.push_back(b);
    }
    const auto at = blocks_.erase(from, to);
    blocks_.insert(at, merged.begin(), merged.end());
}

BlockStatus RescueMap::statusAt(std::uint64_t pos) const {
    auto it = std::upper_bound(blocks_.begin(), blocks_.end(), pos,
                               [](std::uint64_t p, const MapBlock& b) { return p < b.end(); });
    return it == blocks_.end() ? BlockStatus::Finished : it->status;
}

std::optional<MapBlock> RescueMap::nextBlock(BlockStatus status, std::uint64_t from) const {
    auto it = std::upper_bound(blocks_.begin(), blocks_.end(), from,
                               [](std::uint64_t p, const MapBlock& b) { return p < b.end(); });
    for (; it != blocks_.end(); ++it) {
        if (it->status != status) continue;
        MapBlock b = *it;
        // With a block {0, 100} and from = 40 the caller gets {40, 60}; the map itself is
        // unchanged.
        if (b.pos < from) {
            b.size -= from - b.pos;
            b.pos = from;
        }
        return b;
    }
    return std::nullopt;
}

std::optional<MapBlock> RescueMap::previousBlock(BlockStatus status, std::uint64_t before) const {
    // Finds the first block starting at or after `before`, so the walk begins one block to its
    // left; with before = 0 there is none.
    auto it = std::lower_bound(blocks_.begin(), blocks_.end(), before,
                               [](const MapBlock& b, std::uint64_t e) { return b.pos < e; });
    while (it != blocks_.begin()) {
        --it;
        if (it->status != status) continue;
        MapBlock b = *it;
        if (b.end() > before) b.size = before - b.pos;
        return b;
    }
    return std::nullopt;
}

std::uint64_t RescueMap::bytesWith(BlockStatus status) const {
    std::uint64_t total = 0;
    for (const MapBlock& b : blocks_)
        if (b.status == status) total += b.size;
    return total;
}

std::uint64_t RescueMap::areasWith(BlockStatus status) const {
    return static_cast<std::uint64_t>(
        std::count_if(blocks_.begin(), blocks_.end(), [status](const MapBlock& b) { return b.status == status; }));
}

void RescueMap::extendTo(std::uint64_t size) {
    if (size <= size_) return;
    const std::uint64_t old = size_;
    size_ = size;
    if (!blocks_.empty() && blocks_.back().status == BlockStatus::NonTried)
        blocks_.back().size += size - old;
    else
        blocks_.push_back({old, size - old, BlockStatus::NonTried});
}

}  // namespace salvage::imaging
