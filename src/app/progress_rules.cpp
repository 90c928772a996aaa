#include "app/progress_rules.h"

#include <algorithm>

namespace salvage::app {

namespace {

// An end before the start counts as an empty range.
std::uint64_t rangeLength(std::uint64_t first, std::uint64_t last) { return last > first ? last - first : 0; }

std::int64_t relative(std::uint64_t first, std::uint64_t last, std::uint64_t position) {
    const std::uint64_t length = rangeLength(first, last);
    const std::uint64_t offset = position > first ? position - first : 0;
    return static_cast<std::int64_t>(std::min(offset, length));
}

}  // namespace

void resetProgress(ProgressBarState& bar, std::uint64_t first, std::uint64_t last, std::uint64_t step) {
    const std::uint64_t length = rangeLength(first, last);
    bar.position = 0;
    bar.rememberedPercent = 0;
    if (length > kMaxAbsoluteRange) {
        bar.percentMode = true;
        bar.maximum = 100;
        bar.step = 1;
    } else {
        bar.percentMode = false;
        bar.maximum = static_cast<std::int64_t>(length);
        bar.step = static_cast<std::int64_t>(std::min<std::uint64_t>(step, kMaxAbsoluteRange));
    }
}

void setProgress(ProgressBarState& bar, std::uint64_t first, std::uint64_t last, std::uint64_t position, bool absolute,
                 bool mayGoBack) {
    const std::uint64_t length = rangeLength(first, last);
    if (length > kMaxAbsoluteRange) {
        const std::uint64_t offset = std::min(position > first ? position - first : 0, length);
        // 128 bits: offset × 100 overflows 64 bits for ranges past 2^57 sectors.
        const auto percent = static_cast<std::uint64_t>(static_cast<unsigned __int128>(offset) * 100 / length);
        if (percent > bar.rememberedPercent) {
            bar.rememberedPercent = percent;
            bar.position = static_cast<std::int64_t>(percent);
        }
        return;
    }
    if (absolute) {
        const std::int64_t target = relative(first, last, position);
        if (mayGoBack || target >= bar.position) bar.position = target;
        return;
    }
    if (position <= last && static_cast<std::uint64_t>(bar.step) <= last - position)
        bar.position = std::min(bar.position + bar.step, bar.maximum);
    else
        bar.position = bar.maximum;
}

}  // namespace salvage::app
