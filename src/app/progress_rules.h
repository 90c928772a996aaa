#pragma once
// The progress-bar rules of the search screens, without a widget: the bar
// is a range, a step and a position; a screen copies them into its widget.

#include <cstdint>

namespace salvage::app {

// The largest range a bar holds in absolute values; longer ranges are shown
// in percent.
inline constexpr std::uint64_t kMaxAbsoluteRange = 2'147'483'646;

struct ProgressBarState {
    std::int64_t maximum = 100;  // the minimum is always 0
    std::int64_t step = 1;
    std::int64_t position = 0;
    bool percentMode = false;
    std::uint64_t rememberedPercent = 0;
};

// Prepares the bar for the sectors first..last: percent when the range does
// not fit, otherwise 0..last-first moving by `step`.
void resetProgress(ProgressBarState& bar, std::uint64_t first, std::uint64_t last, std::uint64_t step);

// Moves the bar for `position`. Percent mode never moves backwards. Absolute
// mode sets the position, but not backwards unless `mayGoBack` (a loaded
// scanning log, exFAT). Otherwise the bar steps by its step, or ends at last.
// Positions are sectors; the bar holds them relative to `first`.
void setProgress(ProgressBarState& bar, std::uint64_t first, std::uint64_t last, std::uint64_t position, bool absolute,
                 bool mayGoBack = false);

}  // namespace salvage::app
