#include "search/partitions/logical_drive_search.h"

#include <charconv>
#include <limits>

#include "fs/volume_reader.h"
#include "search/partitions/partition_scans.h"
#include "storage/format_size.h"

namespace salvage::search::partitions {

namespace {

using namespace results;

std::uint64_t number(const std::string& text) {
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

FoundFileSystemRow rowOf(const std::string& key, std::uint32_t n, const KnownPartition& p) {
    const fs::PartitionParams q = p.params.value_or(fs::PartitionParams{});
    FoundFileSystemRow row;
    row[FfsKey] = key;
    row[FfsName] = "Recognised" + std::to_string(n);
    row[FfsType] = p.type;
    row[FfsStartSector] = std::to_string(p.start);
    row[FfsEndSector] = std::to_string(p.end);
    row[FfsSize] = storage::formatSize((p.end - p.start) * kSectorSize);
    row[FfsSPF] = std::to_string(q.SPF);
    row[FfsSPC] = std::to_string(q.SPC);
    row[FfsRootSectors] = std::to_string(q.RootSectors);
    row[FfsRootStart] = std::to_string(q.RootStart);
    row[FfsReserveSectors] = std::to_string(q.ReserveSectors);
    row[FfsCluster0Start] = std::to_string(q.Cluster0Start);
    row[FfsFirstFAT] = std::to_string(p.type == "NTFS" ? q.mftStart : q.firstFAT);
    row[FfsSecondFAT] = std::to_string(q.secondFAT);
    return row;
}

}  // namespace

std::string foundFileSystemKey(const std::string& volumePath) { return "Log|" + volumePath + "|"; }

std::string recognisedItemText(std::uint32_t number, const std::string& sizeText, const std::string& type) {
    return "Recognised" + std::to_string(number) + " - " + sizeText + " - " + type;
}

PartitionSearchResult searchLogicalDrive(storage::SectorReader& reader, const LogicalDriveTarget& drive,
                                         FoundFileSystemTable& table, storage::DriveTree* tree,
                                         const PartitionParamsFn& params, ScanProgress& progress) {
    const std::string key = foundFileSystemKey(drive.volumePath);
    std::vector<KnownPartition> known;
    for (const auto& row : table.rows()) {
        if (row[FfsKey] != key) continue;
        KnownPartition p;
        p.type = row[FfsType];
        p.start = number(row[FfsStartSector]);
        p.end = number(row[FfsEndSector]);
        fs::PartitionParams q;
        q.SPF = static_cast<std::uint32_t>(number(row[FfsSPF]));
        q.SPC = static_cast<std::uint32_t>(number(row[FfsSPC]));
        q.Cluster0Start = number(row[FfsCluster0Start]);
        (p.type == "NTFS" ? q.mftStart : q.firstFAT) = number(row[FfsFirstFAT]);
        q.secondFAT = number(row[FfsSecondFAT]);
        p.params = q;
        known.push_back(std::move(p));
    }
    const auto counted = static_cast<std::uint32_t>(known.size());
    PartitionSink sink = [&](std::uint32_t n, const KnownPartition& p) -> std::optional<storage::DriveItemId> {
        if (p.end > drive.volumeEnd || p.end <= p.start) return std::nullopt;
        for (const auto& row : table.rows())
            if (row[FfsKey] == key && row[FfsType] == p.type && number(row[FfsStartSector]) == p.start &&
                number(row[FfsEndSector]) == p.end)
                return std::nullopt;
        const FoundFileSystemRow row = rowOf(key, n, p);
        table.append(row);
        if (!tree || drive.item == storage::kNoDriveItem) return storage::kNoDriveItem;
        return tree->insertRecognised(drive.item, recognisedItemText(n, row[FfsSize], p.type));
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
