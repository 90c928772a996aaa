#include "app/progress_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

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

double progressFraction(const ProgressBarState& bar) {
    if (bar.maximum <= 0 || bar.position <= 0) return 0.0;
    return std::min(1.0, static_cast<double>(bar.position) / static_cast<double>(bar.maximum));
}

std::optional<std::chrono::seconds> estimateTimeLeft(std::chrono::milliseconds elapsed, double fractionDone) {
    // NaN fails every comparison and is turned away here too.
    if (!(fractionDone >= kMinFractionForEstimate) || fractionDone >= 1.0) return std::nullopt;
    if (elapsed < kMinElapsedForEstimate) return std::nullopt;
    const double seconds = static_cast<double>(elapsed.count()) / 1000.0 * (1.0 - fractionDone) / fractionDone;
    // A scan that would take more than a year is shown as a year: the figure
    // only has to say "very long" without overflowing.
    constexpr double kYear = 365.0 * 24 * 3600;
    return std::chrono::seconds(static_cast<std::int64_t>(std::ceil(std::min(seconds, kYear))));
}

std::string timeLeftText(std::chrono::seconds left) {
    const std::int64_t s = std::max<std::int64_t>(left.count(), 0);
    if (s < 60) return "less than a minute left";
    const std::int64_t minutes = (s + 30) / 60;
    if (minutes < 60) return fmt::format("about {} min left", minutes);
    const std::int64_t hours = minutes / 60, rest = minutes % 60;
    if (rest == 0) return fmt::format("about {} h left", hours);
    return fmt::format("about {} h {} min left", hours, rest);
}

std::string progressBarText(const ProgressBarState& bar, std::chrono::milliseconds elapsed) {
    // Whole percent, rounded down in integers (49 of 100 is 49%, not the
    // 48.999… of a double): the bar never says 100% before the end.
    std::int64_t percent = 0;
    if (bar.maximum > 0 && bar.position > 0)
        percent =
            static_cast<std::int64_t>(static_cast<__int128>(std::min(bar.position, bar.maximum)) * 100 / bar.maximum);
    const auto left = estimateTimeLeft(elapsed, progressFraction(bar));
    if (!left) return fmt::format("{}%", percent);
    return fmt::format("{}%, {}", percent, timeLeftText(*left));
}

}  // namespace salvage::app
