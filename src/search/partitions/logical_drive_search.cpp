#include "search/partitions/logical_drive_search.h"

#include <limits>

#include "fs/volume_reader.h"
#include "search/partitions/partition_scans.h"

namespace salvage::search::partitions {

namespace {

using results::FoundFileSystem;

FoundFileSystem recordOf(const std::string& volumePath, std::uint32_t n, const KnownPartition& p) {
    FoundFileSystem found;
    found.volumePath = volumePath;
    found.number = n;
    found.type = fileSystemKind(p.type);
    found.startSector = p.start;
    found.endSector = p.end;
    found.params = p.params.value_or(fs::PartitionParams{});
    return found;
}

}  // namespace

std::string recognisedItemText(std::uint32_t number, const std::string& sizeText, const std::string& type) {
    return "Recognised" + std::to_string(number) + " - " + sizeText + " - " + type;
}

PartitionSearchResult searchLogicalDrive(storage::SectorReader& reader, const LogicalDriveTarget& drive,
                                         results::FoundFileSystemTable& table, storage::DriveTree* tree,
                                         const PartitionParamsFn& params, ScanProgress& progress) {
    std::vector<KnownPartition> known;
    for (const auto& found : table.rows()) {
        if (found.volumePath != drive.volumePath) continue;
        KnownPartition p;
        p.type = std::string(fileSystemName(found.type));
        p.start = found.startSector;
        p.end = found.endSector;
        p.params = found.params;
        known.push_back(std::move(p));
    }
    const auto counted = static_cast<std::uint32_t>(known.size());
    PartitionSink sink = [&](std::uint32_t n, const KnownPartition& p) -> std::optional<storage::DriveItemId> {
        if (p.end > drive.volumeEnd || p.end <= p.start) return std::nullopt;
        FoundFileSystem found = recordOf(drive.volumePath, n, p);
        for (const auto& other : table.rows())
            if (other.volumePath == found.volumePath && other.type == found.type &&
                other.startSector == found.startSector && other.endSector == found.endSector)
                return std::nullopt;
        if (tree && drive.item != storage::kNoDriveItem)
            found.item = tree->insertRecognised(drive.item, recognisedItemText(n, found.sizeText(), p.type));
        const storage::DriveItemId item = found.item;
        table.append(std::move(found));
        return item;
    };
    PartitionSearchDisk range;
    range.devicePath = drive.volumePath;
    range.totalSectors = drive.totalSectors;
    range.item = drive.item;
    PartitionRecorder recorder(std::move(known), counted, std::numeric_limits<std::uint32_t>::max(), range, params,
                               std::move(sink));

    PartitionSearchResult result;
    const fs::VolumeReader device{reader.openDevice(drive.volumePath)};
    result.opened = device.device() != nullptr;
    if (result.opened) {
        PartitionScan scan{device, recorder, progress};
        advancedScan(scan);
    }
    result.found = recorder.found();
    result.stopped = progress.stopping();
    return result;
}

}  // namespace salvage::search::partitions
