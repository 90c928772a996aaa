#pragma once
// Reads a scanning log back into fresh state objects: the scan state, the
// results tree with its FolderNodes and TreeItemTable, and the EntryVector.
// Nothing live is touched: the caller swaps the loaded objects in only when
// the status is Loaded, so a damaged log leaves no half-loaded results.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "results/scan_records.h"
#include "scanlog/archive_reader.h"
#include "scanlog/scan_log_state.h"

namespace salvage::scanlog {

// The drives listed now, which the log's drive reference must match.
struct DriveCatalogue {
    std::span<const std::string> diskIdentities;  // model || size text || total sectors || disk number
    std::span<const std::string> volumeList;      // volume path | total sectors
};

struct LoadOptions {
    // The loading screen: kBasicScreen or kDeepScreen. 0 accepts the screen
    // the log names (for inspecting a log without a screen).
    std::uint32_t screen = kBasicScreen;
    // nullptr: the drive reference is not matched; the log's own disk number
    // and device stay (for inspecting a log).
    const DriveCatalogue* drives = nullptr;
    // Called once per folder placed: (folders so far, node count of the log).
    std::function<void(std::uint64_t, std::uint64_t)> progress;
};

enum class LoadStatus {
    Loaded,
    CannotOpen,  // the file could not be opened
    InvalidLog,  // not a scanning log, or damaged or cut short
    MediaMoved,  // a screen number other than 1 or 2, or no listed drive matches
    HandOver,    // the log belongs to the other screen, which must load it
};

struct LoadedScanLog {
    LoadStatus status = LoadStatus::InvalidLog;
    std::uint32_t handOverScreen = 0;               // HandOver: the screen number the log names
    ScanLogState state;                             // meaningful when Loaded
    std::unique_ptr<results::ScanRecords> records;  // set when Loaded
    std::uint64_t nodeCount = 0;                    // section 7 as stored
    bool loaded() const { return status == LoadStatus::Loaded; }
};

LoadedScanLog readScanLog(ArchiveReader& in, const LoadOptions& options);
LoadedScanLog loadScanLog(const std::string& path, const LoadOptions& options);

// The same into `into`, which must be fresh (nothing placed): a screen's
// new state object that the caller swaps in on success. `records` of the
// result stays empty; on any failure `into` is cleared again.
LoadedScanLog readScanLog(ArchiveReader& in, const LoadOptions& options, results::ScanRecords& into);
LoadedScanLog loadScanLog(const std::string& path, const LoadOptions& options, results::ScanRecords& into);

// openPendingLog's look at a log: the header only.
struct ScanLogHeader {
    enum class Status { Valid, CannotOpen, Invalid };
    Status status = Status::Invalid;
    std::string selectionKind;
    std::string formatMark;
    std::string diskModel;
    std::uint32_t screen = 0;
};

// Reads the three header texts and the screen number. Invalid when they
// cannot be read, the format mark lacks "KVRWIN7SR", or the screen number is
// neither 1 nor 2.
ScanLogHeader readScanLogHeader(ArchiveReader& in);
ScanLogHeader readScanLogHeader(const std::string& path);

}  // namespace salvage::scanlog
