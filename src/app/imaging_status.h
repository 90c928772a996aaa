#pragma once
// What the progress of an imaging job shows, worked out from the engine's
// counters at each tick: the current rate (over the last seconds), the time
// since a read last succeeded, the time left at the rate so far. Kept by the
// front end that polls; the engine knows nothing of it.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "imaging/rescue_progress.h"

namespace salvage::app {

struct ImagingStatus {
    std::uint64_t size = 0;
    std::uint64_t tried = 0;  // bytes no longer non-tried
    std::uint64_t rescued = 0;
    std::uint64_t badBytes = 0;  // bad, and failed but not yet trimmed or scraped
    std::uint64_t badAreas = 0;
    double rate = 0;                      // bytes per second over the last seconds
    std::optional<double> sinceGoodRead;  // seconds; none before the first good read
    std::optional<double> secondsLeft;    // none until a rate is known
    char phase = '?';
};

class ImagingStatusMeter {
public:
    explicit ImagingStatusMeter(std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now())
        : start_(start) {}
    ImagingStatus sample(const imaging::RescueProgress& progress,
                         std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

private:
    std::chrono::steady_clock::time_point start_;
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>> window_;
};

// "rescued 512.0 MiB, 3 bad areas (12 KiB), 98.1 MiB/s, last good read 0 s ago, 5 s left, copying".
std::string imagingStatusText(const ImagingStatus& status);
// "12.0 KiB", "1.5 GiB".
std::string binarySize(std::uint64_t bytes);
// "5 s", "3 min 20 s", "2 h 5 min".
std::string durationText(double seconds);

}  // namespace salvage::app
