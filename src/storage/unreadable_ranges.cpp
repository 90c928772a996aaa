#include "storage/unreadable_ranges.h"

#include <algorithm>
#include <limits>

namespace salvage::storage {

void UnreadableRanges::add(std::uint64_t firstSector, std::uint64_t count) {
    if (count == 0) return;
    // A range that would run past the last unit ends there.
    const std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t end = count > last - firstSector ? last : firstSector + count;

    std::lock_guard lock(mutex_);
    // The first kept range that ends at or after the new one's start: every
    // range before it lies wholly before, without touching.
    auto it = std::lower_bound(ranges_.begin(), ranges_.end(), firstSector,
                               [](const UnreadableRange& r, std::uint64_t at) { return r.endSector() < at; });
    auto joined = it;
    std::uint64_t first = firstSector;
    while (joined != ranges_.end() && joined->firstSector <= end) {
        first = std::min(first, joined->firstSector);
        end = std::max(end, joined->endSector());
        ++joined;
    }
    if (joined == it) {
        if (ranges_.size() >= limit_) {
            ++dropped_;
            return;
        }
        ranges_.insert(it, UnreadableRange{first, end - first});
        return;
    }
    *it = UnreadableRange{first, end - first};
    ranges_.erase(it + 1, joined);
}

std::vector<UnreadableRange> UnreadableRanges::ranges() const {
    std::lock_guard lock(mutex_);
    return ranges_;
}

std::uint64_t UnreadableRanges::droppedCount() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

bool UnreadableRanges::empty() const {
    std::lock_guard lock(mutex_);
    return ranges_.empty();
}

}  // namespace salvage::storage
