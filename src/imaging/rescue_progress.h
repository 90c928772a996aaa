#pragma once
// What a running imaging job publishes for a screen or the command line:
// byte counts per block state, where it reads, the phase, when a read last
// succeeded, and a copy of the map to draw. The engine writes; timers read.
// Every counter is one atomic; the map copy is behind its own mutex.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "imaging/rescue_map.h"

namespace salvage::imaging {

class RescueProgress {
public:
    std::atomic<std::uint64_t> size{0};
    std::atomic<std::uint64_t> rescued{0};     // bytes finished
    std::atomic<std::uint64_t> nonTried{0};    // bytes not read yet
    std::atomic<std::uint64_t> nonTrimmed{0};  // bytes in failed blocks not trimmed yet
    std::atomic<std::uint64_t> nonScraped{0};
    std::atomic<std::uint64_t> bad{0};       // bytes of bad sectors
    std::atomic<std::uint64_t> badAreas{0};  // separate areas that failed (any of *, /, -)
    std::atomic<std::uint64_t> position{0};  // where the engine reads
    std::atomic<char> phase{static_cast<char>(RescuePhase::Copying)};
    std::atomic<int> pass{1};
    std::atomic<std::uint64_t> bytesReadThisRun{0};  // what this run read successfully (for the rate)
    // steady_clock ticks of the last successful read; 0 before the first.
    std::atomic<std::int64_t> lastGoodRead{0};

    // Cooperative stop: the engine polls it between reads.
    std::atomic<bool> stopRequested{false};
    bool stopping() const { return stopRequested.load(std::memory_order_relaxed); }

    // The blocks as the engine last published them (every fraction of a second).
    std::vector<MapBlock> mapSnapshot() const {
        std::lock_guard lock(mapMutex_);
        return snapshot_;
    }

    // Called by the engine.
    void publish(const RescueMap& map) {
        size = map.size();
        rescued = map.bytesWith(BlockStatus::Finished);
        nonTried = map.bytesWith(BlockStatus::NonTried);
        nonTrimmed = map.bytesWith(BlockStatus::NonTrimmed);
        nonScraped = map.bytesWith(BlockStatus::NonScraped);
        bad = map.bytesWith(BlockStatus::Bad);
        badAreas = failedAreas(map);
        phase = static_cast<char>(map.phase);
        pass = map.currentPass;
        std::lock_guard lock(mapMutex_);
        snapshot_ = map.blocks();
    }

    // Areas of neighbouring blocks that are neither rescued nor untried.
    static std::uint64_t failedAreas(const RescueMap& map) {
        std::uint64_t areas = 0;
        bool inArea = false;
        for (const MapBlock& b : map.blocks()) {
            const bool failed = b.status != BlockStatus::Finished && b.status != BlockStatus::NonTried;
            if (failed && !inArea) ++areas;
            inArea = failed;
        }
        return areas;
    }

private:
    mutable std::mutex mapMutex_;
    std::vector<MapBlock> snapshot_;
};

}  // namespace salvage::imaging
