#pragma once
// The steps that hang the directory records of a scan into the results tree
// by their self and parent numbers. What has no reachable parent ends up under
// "KVR_Miscellaneous".

#include <cstdint>
#include <optional>
#include <string>

#include "common/scan_progress.h"
#include "fs/driver.h"
#include "results/place_folder.h"
#include "results/scan_records.h"

namespace salvage::search {

struct PlacementContext {
    results::ScanRecords& records;
    results::PlaceOptions options;  // file system of the scan
    ScanProgress* progress = nullptr;
    // FAT: a stopped sweep examined the clusters below this one only. A root
    // folder whose cluster lies at or above it was not looked for, so it is
    // not lost: it stays under the root.
    std::optional<std::uint64_t> firstUnsweptCluster;

    // The driver of the scan's file system; null when it has none.
    const fs::Driver* driver() const { return fs::driverFor(options.fileSystem); }
};

// Step 1: placed rows go; the root folders the sweep never found become
// records under "KVR_Miscellaneous" (parent 0x0FFFFFFF), those a stopped
// sweep never reached records under the root.
void stepCollectLostRootFolders(PlacementContext& ctx);
// Step 2: order the records by parent.
void stepSortRecords(PlacementContext& ctx);
// Step 3: records whose parent is the root or an already placed folder.
// Also the periodic placement while a sweep runs (`stopOnRequest`).
void stepPlaceKnownParents(PlacementContext& ctx, bool stopOnRequest = false);
// Step 4: every placed folder pulls its children from the table, folders
// placed during the walk included.
void stepPlaceChildren(PlacementContext& ctx);
// Step 5: what is left goes under its parent when that was placed, else
// under "KVR_Miscellaneous".
void stepPlaceLostFolders(PlacementContext& ctx);

// Deep Search: a folder "DIR" + number under "KVR_Miscellaneous" for every
// parent number of the EntryVector's files (root numbers aside) that no
// folder record or placed folder has, so that files whose folder was never
// found are listed all the same. Returns how many were added.
std::uint64_t stepAddPlaceholderFolders(PlacementContext& ctx);

// Steps 1 to 5 with their status texts; for exFAT the EntryVector is sorted
// first, for NTFS the variant of the steps that knows only parent 5 as the
// root.
void runPlacementSteps(PlacementContext& ctx);

// The "KVR_Miscellaneous" record with the current time of day
// (hours × 2048 + minutes × 32 + whole seconds).
results::DirRecord miscellaneousRecord(FileSystemKind fileSystem);

// Time of day packed as hours × 2048 + minutes × 32 + seconds. The seconds are
// not halved as in a FAT time, so from 32 seconds on they carry into the
// minutes field; scanning logs hold the value packed this way.
std::uint16_t packTimeOfDay(int hours, int minutes, int seconds);
std::uint16_t currentTimeOfDayPacked();

}  // namespace salvage::search
