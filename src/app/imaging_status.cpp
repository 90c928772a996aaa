/*
 * Turns the engine's running counters into figures and a status line for display. Each call of
 * sample reads the counters and adds one point to a short window, which gives the current rate,
 * while the time left rests on the average since the meter's start. imagingStatusText then words
 * the result with the size and duration helpers. The meter changes its window without a lock, so
 * calls on one meter must not overlap.
 */
#include "app/imaging_status.h"

#include <fmt/format.h>

#include <cmath>

namespace salvage::app {

namespace {
constexpr auto kRateWindow = std::chrono::seconds(5);

const char* phaseName(char phase) {
    switch (phase) {
        case '?':
            return "copying";
        case '*':
            return "trimming";
        case '/':
            return "scraping";
        case '-':
            return "retrying";
        case '+':
            return "finished";
        default:
            return "working";
    }
}
}  // namespace

ImagingStatus ImagingStatusMeter::sample(const imaging::RescueProgress& progress,
                                         std::chrono::steady_clock::time_point now) {
    ImagingStatus s;
    s.size = progress.size.load();
    s.rescued = progress.rescued.load();
    // The counters are loaded one by one and may not agree; the min keeps the unsigned subtraction
    // from wrapping when more is untried than the size says.
    s.tried = s.size - std::min(s.size, progress.nonTried.load());
    s.badBytes = progress.bad.load() + progress.nonTrimmed.load() + progress.nonScraped.load();
    s.badAreas = progress.badAreas.load();
    s.phase = progress.phase.load();
    const std::uint64_t read = progress.bytesReadThisRun.load();
    // Added before old points are dropped, so front() is valid below. Two points are kept however
    // old, so that slow polling still yields a rate.
    window_.emplace_back(now, read);
    while (window_.size() > 2 && now - window_.front().first > kRateWindow) window_.pop_front();
    const double span = std::chrono::duration<double>(now - window_.front().first).count();
    // 500 MiB more over 5 s gives 100 MiB/s. With a single point, or points almost at the same
    // time, the span is too short to divide by and the rate stays 0.
    if (span > 0.05) s.rate = static_cast<double>(read - window_.front().second) / span;
    // Zero stands for no good read yet; other values are steady_clock ticks, comparable with `now`
    // only because both use that clock.
    if (const auto ticks = progress.lastGoodRead.load(); ticks != 0) {
        const auto last = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ticks));
        s.sinceGoodRead = std::max(0.0, std::chrono::duration<double>(now - last).count());
    }
    // Time left from the average of the whole run: the current rate swings
    // with every bad area.
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    // Bytes already marked bad are left out of the remaining work. With 50 MiB left and 100 MiB
    // read in 10 s, the estimate is 5 s.
    const std::uint64_t left = progress.nonTried.load() + progress.nonTrimmed.load() + progress.nonScraped.load();
    if (elapsed > 0.5 && read > 0) s.secondsLeft = static_cast<double>(left) / (static_cast<double>(read) / elapsed);
    return s;
}

// 1536 becomes "1.5 KiB"; below 1024 the exact count is printed without a decimal. Division stops
// at PiB, the last unit in the table.
std::string binarySize(std::uint64_t bytes) {
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 5) {
        value /= 1024;
        ++unit;
    }
    if (unit == 0) return fmt::format("{} B", bytes);
    return fmt::format("{:.1f} {}", value, kUnits[unit]);
}

// Rounding comes before the choice of units, so 59.6 s reads "1 min 0 s" and not "60 s". From an
// hour on the seconds are dropped: 7500 s is "2 h 5 min".
std::string durationText(double seconds) {
    const auto total = static_cast<std::uint64_t>(std::llround(std::max(0.0, seconds)));
    if (total < 60) return fmt::format("{} s", total);
    if (total < 3600) return fmt::format("{} min {} s", total / 60, total % 60);
    return fmt::format("{} h {} min", total / 3600, total % 3600 / 60);
}

std::string imagingStatusText(const ImagingStatus& s) {
    std::string text =
        fmt::format("rescued {}, {} bad area{} ({}), {}/s", binarySize(s.rescued), s.badAreas,
                    s.badAreas == 1 ? "" : "s", binarySize(s.badBytes), binarySize(static_cast<std::uint64_t>(s.rate)));
    text += s.sinceGoodRead ? ", last good read " + durationText(*s.sinceGoodRead) + " ago" : ", no good read yet";
    if (s.secondsLeft) text += ", " + durationText(*s.secondsLeft) + " left";
    text += ", ";
    text += phaseName(s.phase);
    return text;
}

}  // namespace salvage::app
