#pragma once
// Working out where a partition's file-system structures lie: from its boot
// sector (computePartitionParameters) or, for FAT, from two directory
// clusters found by a sweep (estimateFatParameters, "Calculating Partition
// Parameters").

#include <functional>

#include "common/partition_params.h"
#include "common/scan_progress.h"
#include "storage/sector_reader.h"

namespace salvage::fs {

// What one computation works on. The references belong to the caller's
// context (the screen's or the CLI's); nothing here is process-wide.
struct ParamsJob {
    ParamsJob(storage::SectorReader& r, ScanTarget& t, PartitionParams& w, bool& unusable)
        : reader(r), target(t), working(w), bootSectorUnusable(unusable) {}

    storage::SectorReader& reader;
    ScanTarget& target;        // read, and changed where the boot sector says so
    PartitionParams& working;  // workingParams
    bool& bootSectorUnusable;

    // Empties the directory-record tables before a computation.
    std::function<void()> clearRecordTables;
    // Status text, current sector and the cooperative stop of the sweep.
    ScanProgress* progress = nullptr;
    // Reads go through the shared device when it is open.
    bool shared = true;

    // NTFS without a boot sector at either end: when the selection is a whole
    // physical disk without partition items and the screen has not started a
    // scan yet, the automatic partition search runs (and is waited for)
    // through this hook. It may move the target to a partition it found and
    // work out that partition's parameters; it answers whether it did, which
    // becomes the computation's result.
    bool wholeDiskWithoutPartitions = false;
    unsigned scanCount = 0;
    std::function<bool()> automaticPartitionSearch;
};

// True when `working` was filled from a recognised, consistent boot sector.
// The exFAT branch (and an exFAT-named target read the FAT way) also copies
// the values into target.targetParams.
bool computePartitionParameters(ParamsJob& job);

// True when the geometry of a FAT16 / FAT32 target was solved from its
// directory clusters; always false for other file systems, and when the
// device cannot be opened or the sweep was stopped before a solution.
bool estimateFatParameters(ParamsJob& job);

}  // namespace salvage::fs
