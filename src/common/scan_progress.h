#pragma once
// What a running operation publishes for a screen or the CLI to show: the
// current sector, the range, the counts found so far and the current step.
// Workers write, timers read; every counter is a single atomic value.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "common/file_system_kind.h"
#include "common/scan_stage.h"

namespace salvage {

class ScanProgress {
public:
    std::atomic<std::uint64_t> currentSector{0};
    std::atomic<std::uint64_t> firstSector{0};
    std::atomic<std::uint64_t> lastSector{0};
    std::atomic<std::uint64_t> folderCount{0};
    std::atomic<std::uint64_t> fileCount{0};

    // Cooperative stop: workers poll it between sectors, rows or units.
    std::atomic<bool> stopRequested{false};
    bool stopping() const { return stopRequested.load(std::memory_order_relaxed); }

    void setStatus(ScanStage stage, std::uint64_t total = 0) {
        std::lock_guard lock(mutex_);
        status_ = {stage, total, 0, 0};
    }
    // A step repeated per file system: `part` of `parts`.
    void setStatusPart(ScanStage stage, std::uint32_t part, std::uint32_t parts) {
        std::lock_guard lock(mutex_);
        status_ = {stage, 0, part, parts};
    }
    ScanStatus status() const {
        std::lock_guard lock(mutex_);
        return status_;
    }
    // The file system the worker reads: it may relabel its target (a FAT16
    // found to be FAT32) while other threads run, so they take it from here.
    void setFileSystem(FileSystemKind kind) { fileSystem_.store(kind); }
    FileSystemKind fileSystem() const { return fileSystem_.load(); }

    void reset(std::uint64_t first, std::uint64_t last) {
        firstSector = first;
        lastSector = last;
        currentSector = first;
        folderCount = 0;
        fileCount = 0;
        stopRequested = false;
        setStatus(ScanStage::None);
    }

private:
    mutable std::mutex mutex_;
    ScanStatus status_;
    std::atomic<FileSystemKind> fileSystem_{FileSystemKind::Unknown};
};

}  // namespace salvage
