#pragma once
// Basic Search: recovers the folders and files of one partition from the
// file-system structures still on it. FAT volumes are swept cluster by
// cluster for directory clusters; exFAT and NTFS volumes are read by their
// own scanners. The found folders are then hung into the results tree.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "common/partition_params.h"
#include "common/scan_progress.h"
#include "fs/exfat/found_file_list.h"
#include "fs/ntfs/mft_run_list.h"
#include "results/scan_records.h"
#include "search/basic/volume_allocation.h"
#include "search/deep/deep_tables.h"
#include "search/partitions/automatic_search.h"
#include "storage/sector_reader.h"

namespace salvage::search {

// What the user picked to scan.
struct BasicSelection {
    FileSystemKind fileSystem = FileSystemKind::Unknown;
    std::uint16_t diskNumber = 0;
    std::uint32_t partitionNumber = 0;
    std::uint64_t partitionStart = 0;  // listed first sector
    std::uint64_t partitionEnd = 0;    // listed end sector (one past the last)
    std::uint64_t rangeFirst = 0;      // the range to scan; 0/0: the partition
    std::uint64_t rangeEnd = 0;
    std::uint64_t diskSectors = 0;  // sector count of the disk
    DriveItemKind selectionKind = DriveItemKind::Disk;
    std::string devicePath;
};

// One Basic Search and what it found: the target, the parameters, the
// record tables and the results tree. A screen owns one; a test makes its own.
struct BasicSearchState {
    // While a worker runs, target, workingParams and bootSectorUnusable
    // change only under paramsLock (the worker publishes what the boot sector
    // or the exFAT reader corrected; an NTFS listing corrects the cluster
    // size), and other threads read them through the copies below.
    fs::ScanTarget target;
    fs::PartitionParams workingParams;
    bool bootSectorUnusable = false;
    mutable std::mutex paramsLock;
    results::ScanRecords records;
    fs::ntfs::MftRunList mftRunList;      // NTFS: kept for listing and saving
    ScanProgress progress;                // current sector, folder and file counts, stop
    fs::exfat::FoundFileList foundFiles;  // exFAT: names of the files just found, for the screen
    std::atomic<bool> nothingFound{false};
    std::atomic<bool> finished{false};
    // A message box the scan asks the screen to show ("Unable to calculate
    // partition parameters..."); empty when none.
    std::string message;
    // At most one periodic placement at a time.
    std::mutex incrementalPlacement;
    // Which clusters the volume uses now: marks the overwritten deleted files.
    VolumeAllocation allocation;
    // FAT: set when a stop ended the sweep, to the first cluster it did not
    // examine.
    std::optional<std::uint64_t> firstUnsweptCluster;
    // The partition search a scan of a whole disk without partitions starts
    // for itself when the disk holds no boot sector (mode None: never).
    partitions::AutomaticSearch automaticSearch;
    // Whether the file system's own files (NTFS "$MFT", "$Extend", ...)
    // are listed and saved with the user's files; off, they are left out.
    std::atomic<bool> showSystemFiles{false};
    // Deep Search of FAT: the file systems found. Each folder of the tree
    // belongs to the one with its Cluster0Start. Empty otherwise.
    deep::FileSystemTable fileSystems;

    fs::ScanTarget targetNow() const {
        std::lock_guard lock(paramsLock);
        return target;
    }
    fs::PartitionParams workingNow() const {
        std::lock_guard lock(paramsLock);
        return workingParams;
    }
    FileSystemKind fileSystemNow() const {
        std::lock_guard lock(paramsLock);
        return target.fileSystem;
    }

    std::uint64_t folderEntryCount() const { return progress.folderCount.load(); }
    std::uint64_t fileEntryCount() const { return progress.fileCount.load(); }
};

// The scan request of a selection: range, byte limit and device. Built once;
// the worker reads it and changes only what the boot sector corrects.
fs::ScanTarget basicScanTarget(const BasicSelection& selection);

// "Scan Now": takes the request and clears what an earlier scan left.
void startBasicScan(BasicSearchState& state, fs::ScanTarget target);
void startBasicScan(BasicSearchState& state, const BasicSelection& selection);

// The worker. Runs to the end, or until progress.stopRequested, then
// arranges what was found. Returns false when nothing could be scanned.
bool runBasicScan(storage::SectorReader& reader, BasicSearchState& state);

// The periodic job while the worker runs: hangs what was found so far.
// Does nothing when another run of it is still busy.
void placeIncrementally(BasicSearchState& state);

// The Stop command: the worker ends its sweep and arranges what it found.
void stopBasicScan(BasicSearchState& state);

}  // namespace salvage::search
