#include "search/partitions/partition_search.h"

#include <fmt/format.h>

#include "fs/volume_reader.h"
#include "search/partitions/partition_scans.h"
#include "storage/fs_names.h"

namespace salvage::search::partitions {

std::optional<PartitionScanMode> partitionScanModeNamed(const std::string& name) {
    if (name == "standard") return PartitionScanMode::Standard;
    if (name == "advanced") return PartitionScanMode::Advanced;
    if (name == "cylinder") return PartitionScanMode::Cylinder;
    return std::nullopt;
}

std::string partitionSearchStatusText(PartitionScanMode mode) {
    switch (mode) {
        case PartitionScanMode::Cylinder:
        case PartitionScanMode::Standard:
            return "Searching Partitions by Standard Mode:";
        case PartitionScanMode::Advanced:
            return "Searching Partitions by Advanced Mode:";
        case PartitionScanMode::None:
            break;
    }
    return "\nSearching Partitions...";
}

std::string partitionSearchResultText(std::size_t found, int disk) {
    if (found != 0)
        return fmt::format("Found {} more {} in selected Disk ( Disk - {} )", found,
                           found == 1 ? "partition" : "partitions", disk);
    return fmt::format("No more partitions found in selected Disk ( Disk - {} )", disk);
}

PartitionSearchResult runPartitionSearch(storage::SectorReader& reader, storage::DriveState& drives,
                                         const PartitionSearchDisk& disk, PartitionScanMode mode,
                                         const PartitionParamsFn& params, ScanProgress& progress) {
    PartitionSearchResult result;
    // A handle of the search's own: a failed open reads nothing and finds
    // nothing.
    const fs::VolumeReader device{reader.openDevice(disk.devicePath)};
    result.opened = device.device() != nullptr;
    PartitionRecorder recorder(drives, disk, params);
    PartitionScan scan{device, recorder, progress};
    if (result.opened) {
        runPartitionScan(scan, mode);
    }
    result.found = recorder.found();
    result.stopped = progress.stopping();
    return result;
}

bool searchedAfterListing(const storage::DriveState& drives, const storage::SmpParam& disk) {
    const auto item = drives.tree.item(disk.treeItem);
    return item && item->kind == DriveItemKind::Disk && item->info && item->info->kindText == storage::kRemovableMedia;
}

void afterListingSearch(storage::SectorReader& reader, storage::DriveState& drives,
                        const std::function<PartitionParamsFn(int disk)>& params, ScanProgress& progress,
                        const AfterListingDone& done) {
    const std::vector<storage::SmpParam> disks = drives.unpartitionedDisks;
    for (const storage::SmpParam& smp : disks) {
        if (progress.stopping()) return;
        if (!searchedAfterListing(drives, smp)) continue;
        const auto number = drives.tree.diskNumber(smp.treeItem);
        if (!number) continue;
        PartitionSearchDisk disk;
        disk.number = *number;
        disk.devicePath = smp.devicePath;
        disk.totalSectors = smp.totalSectors;
        disk.cylinders = smp.cylinders;
        disk.tracksPerCylinder = smp.tracksPerCylinder;
        disk.sectorsPerTrack = smp.sectorsPerTrack;
        disk.item = smp.treeItem;
        const PartitionSearchResult result =
            runPartitionSearch(reader, drives, disk, PartitionScanMode::Cylinder,
                               params ? params(*number) : PartitionParamsFn{}, progress);
        if (done) done(*number, result);
    }
}

}  // namespace salvage::search::partitions
