#pragma once
// The progress-bar rules of the search screens, without a widget: the bar
// is a range, a step and a position; a screen copies them into its widget.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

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

// How far the bar has come, 0 to 1: the position against the range, or the
// percent in percent mode. An empty range counts as nothing done.
double progressFraction(const ProgressBarState& bar);

// An estimate needs this much time and this much work behind it: the first
// reads of a sweep come from the cache or wait for the disk to spin up, and
// a rate taken from them swings wildly.
inline constexpr std::chrono::milliseconds kMinElapsedForEstimate{5'000};
inline constexpr double kMinFractionForEstimate = 0.01;

// The time left if the rest goes at the rate so far: elapsed × (1 − f) / f,
// rounded up to whole seconds. None before there is enough to go on, and
// none once the work is done.
std::optional<std::chrono::seconds> estimateTimeLeft(std::chrono::milliseconds elapsed, double fractionDone);

// "less than a minute left", "about 4 min left", "about 2 h 5 min left".
// Minutes are rounded to the nearest; a finer figure would only flicker.
std::string timeLeftText(std::chrono::seconds left);

// The text on the bar: the whole percent done, then the time left once it
// can be estimated ("49%", "49%, about 4 min left").
std::string progressBarText(const ProgressBarState& bar, std::chrono::milliseconds elapsed);

}  // namespace salvage::app
