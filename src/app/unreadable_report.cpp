#include "app/unreadable_report.h"

#include <fmt/format.h>

#include <algorithm>

namespace salvage::app {

namespace {
constexpr std::size_t kRangesNamed = 3;
}

std::string unreadableText(const storage::UnreadableRanges& unreadable) {
    const auto ranges = unreadable.ranges();
    const std::uint64_t dropped = unreadable.droppedCount();
    if (ranges.empty() && dropped == 0) return {};
    std::uint64_t sectors = 0;
    for (const auto& r : ranges) sectors += r.count;
    std::string where;
    for (std::size_t i = 0; i < std::min(ranges.size(), kRangesNamed); ++i) {
        if (i) where += ", ";
        const auto& r = ranges[i];
        where += r.count == 1 ? fmt::format("{}", r.firstSector)
                              : fmt::format("{}-{}", r.firstSector, r.endSector() - 1);
    }
    const std::uint64_t rangeCount = ranges.size() + dropped;
    if (rangeCount > ranges.size() || ranges.size() > kRangesNamed) where += ", ...";
    const std::string counted = dropped ? fmt::format("at least {}", sectors) : fmt::format("{}", sectors);
    return fmt::format(
        "Unreadable: {} sectors in {} places could not be read (sectors {}); what they hold is missing from these "
        "results; the device may be failing: copy it to an image file and search the image",
        counted, rangeCount, where);
}

}  // namespace salvage::app
