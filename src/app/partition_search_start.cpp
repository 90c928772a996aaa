#include "app/partition_search_start.h"

#include <cstdlib>

#include "app/messages.h"
#include "storage/fs_names.h"
#include "storage/sector_reader.h"

namespace salvage::app {

namespace sp = search::partitions;

namespace {
constexpr const char* kCheckConnections =
    "\n\nIf you have connected your storage using any usb hub or extension, check storage connections or connect "
    "the storage media directly to your system.";
}  // namespace

std::string noStorageAreaText(int disk) {
    return "No physical storage area found in Disk(Disk - " + std::to_string(disk) + ")." + kCheckConnections;
}

std::string noStorageAreaInDriveText(const std::string& drive) {
    return "No physical storage area found in Drive(Drive - " + drive + " )." + kCheckConnections;
}

bool partitionSearchGoesToParent(DriveItemKind kind) {
    return kind == DriveItemKind::Partition || kind == DriveItemKind::Recognised;
}

PartitionSearchVerdict checkPartitionSearch(const PartitionSearchCheck& check) {
    if (check.screenBusy) return {};
    if (check.logicalDrives && check.selection == DriveItemKind::LogicalDrive) {
        if (check.endSector == 0) return {PartitionSearchAction::Refuse, noStorageAreaInDriveText(check.driveName)};
        return {PartitionSearchAction::SearchLogicalDrive, {}};
    }
    if (check.selection != DriveItemKind::Disk)
        return {PartitionSearchAction::Refuse,
                check.logicalDrives ? msg::SelectPhysicalOrLogical : msg::SelectPhysical};
    // A disk that reports neither sectors nor a size has nothing to read.
    if (check.endSector == 0 && check.capacity.empty())
        return {PartitionSearchAction::Refuse, noStorageAreaText(check.diskNumber)};
    return {PartitionSearchAction::AskMode, {}};
}

sp::PartitionScanMode searchModeOfChoice(bool hiddenStandard, bool advanced, bool standard) {
    if (hiddenStandard) return sp::PartitionScanMode::Cylinder;
    if (advanced) return sp::PartitionScanMode::Advanced;
    if (standard) return sp::PartitionScanMode::Standard;
    return sp::PartitionScanMode::None;
}

sp::PartitionSearchDisk partitionSearchDisk(const storage::DriveInfo& info, int disk, storage::DriveItemId item) {
    const auto number32 = [](const std::string& text) {
        return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    };
    sp::PartitionSearchDisk out;
    out.number = disk;
    out.devicePath = storage::physicalDrivePath(disk);
    out.totalSectors = std::strtoull(info.sectors.c_str(), nullptr, 10);
    out.cylinders = number32(info.cylinders);
    out.tracksPerCylinder = number32(info.heads);
    out.sectorsPerTrack = number32(info.sectorsPerTrack);
    out.item = item;
    return out;
}

sp::AutomaticSearch automaticSearchOf(const AutomaticSearchSelection& selection, sp::PartitionParamsFn params) {
    sp::AutomaticSearch search;
    if (!selection.info || selection.disk < 0) return search;
    switch (static_cast<sp::PartitionScanMode>(selection.searchModeCode)) {
        case sp::PartitionScanMode::Cylinder:
        case sp::PartitionScanMode::Standard:
        case sp::PartitionScanMode::Advanced:
            search.mode = static_cast<sp::PartitionScanMode>(selection.searchModeCode);
            break;
        case sp::PartitionScanMode::None:
            return search;
    }
    search.disk = partitionSearchDisk(*selection.info, selection.disk, selection.item);
    search.params = std::move(params);
    search.wholeDiskWithoutPartitions = !selection.hasPartitions;
    search.scansBefore = selection.scansBefore == 0 ? 0u : 1u;
    return search;
}

std::string partitionProgressText(sp::PartitionScanMode mode, std::uint64_t position, std::uint64_t total) {
    const char* unit = mode == sp::PartitionScanMode::Cylinder ? " reading" : " sectors";
    return std::to_string(position) + " / " + std::to_string(total) + unit;
}

PromptRequest partitionSearchResultPrompt(std::size_t found, int disk, const std::string& productTitle) {
    return PromptRequest{sp::partitionSearchResultText(found, disk), productTitle, PromptButtons::Ok, PromptIcon::Information,
                         PromptAnswer::Ok};
}

PromptRequest logicalDriveSearchResultPrompt(std::size_t found, const std::string& drive,
                                             const std::string& productTitle) {
    const std::string text =
        found != 0 ? "Found " + std::to_string(found) + (found == 1 ? " more partition" : " more partitions") +
                         " in selected Drive ( Drive - " + drive + " )"
                   : "No more partitions found in selected Drive ( Drive - " + drive + " )";
    return PromptRequest{text, productTitle, PromptButtons::Ok, PromptIcon::Information, PromptAnswer::Ok};
}

bool afterListingSearchDue(const storage::DriveState& drives, bool logPending) {
    if (logPending) return false;
    for (const storage::SmpParam& disk : drives.unpartitionedDisks)
        if (sp::searchedAfterListing(drives, disk)) return true;
    return false;
}

bool refreshesSelectionAfterListingSearch(DriveItemKind selected) { return selected == DriveItemKind::Partition; }

WholeDiskDetails wholeDiskDetails(int disk, std::uint64_t totalSectors, const std::string& modeName) {
    const std::string type = storage::guessFsBySize(0, totalSectors);
    WholeDiskDetails out;
    out.table = partitionDetails({disk, 0, type, modeName, 0, totalSectors});
    out.caption = type == "Unknown" ? "Unknown Partition" : storage::partitionItemText(1, type);
    return out;
}

}  // namespace salvage::app
