#pragma once
// The places of a device where reads failed, kept for the scan summary and
// the save report. Ranges are in 512-byte units, kept sorted and merged
// when they touch; the list is bounded so that a dying disk that fails
// every other sector cannot grow it without end. A failed read marks every
// unit it asked for, also those that a later, smaller read gets through;
// the sweep loop reads its blocks unrecorded and marks only the sectors
// that fail on their own.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace salvage::storage {

struct UnreadableRange {
    std::uint64_t firstSector = 0;
    std::uint64_t count = 0;

    std::uint64_t endSector() const { return firstSector + count; }
    bool operator==(const UnreadableRange&) const = default;
};

class UnreadableRanges {
public:
    static constexpr std::size_t kDefaultLimit = 4096;

    explicit UnreadableRanges(std::size_t limit = kDefaultLimit) : limit_(limit) {}

    // Records that `count` units from `firstSector` could not be read. A range
    // that overlaps or touches a recorded one joins it; a new separate range
    // beyond the limit is counted in droppedCount() instead of kept.
    void add(std::uint64_t firstSector, std::uint64_t count);

    std::vector<UnreadableRange> ranges() const;
    // Separate ranges that failed but were not kept because the list was full.
    std::uint64_t droppedCount() const;
    bool empty() const;

private:
    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::vector<UnreadableRange> ranges_;  // sorted by firstSector, disjoint, never touching
    std::uint64_t dropped_ = 0;
};

}  // namespace salvage::storage
