/*
 * Turns the map's blocks into sector ranges in one pass, merging those that touch or overlap once
 * widened.
 */
#include "imaging/map_unreadable.h"

#include "common/bytes.h"

namespace salvage::imaging {

std::vector<storage::UnreadableRange> unreadableRanges(const RescueMap& map) {
    std::vector<storage::UnreadableRange> out;
    for (const MapBlock& b : map.blocks()) {
        if (b.status == BlockStatus::Finished) continue;
        const std::uint64_t first = b.pos / kSectorSize;
        // Rounded up without adding first: a map may end near 2^64 bytes.
        const std::uint64_t end = b.end() / kSectorSize + (b.end() % kSectorSize != 0 ? 1 : 0);
        // Widening can make ranges share a sector: bad bytes 0-700 give sectors 0-1, and bad bytes
        // from 800 start in sector 1 again.
        if (!out.empty() && out.back().endSector() >= first) {
            out.back().count = end - out.back().firstSector;
        } else {
            out.push_back({first, end - first});
        }
    }
    return out;
}

}  // namespace salvage::imaging
