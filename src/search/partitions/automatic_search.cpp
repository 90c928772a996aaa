#include "search/partitions/automatic_search.h"

#include "fs/volume_reader.h"
#include "search/partitions/partition_scans.h"

namespace salvage::search::partitions {

std::optional<KnownPartition> runAutomaticSearch(storage::SectorReader& reader, const AutomaticSearch& search,
                                                 ScanProgress& progress) {
    if (search.mode == PartitionScanMode::None) return std::nullopt;
    const fs::VolumeReader device{reader.openDevice(search.disk.devicePath)};
    if (device.device() == nullptr) return std::nullopt;

    std::optional<KnownPartition> target, preferred;
    // Each partition found becomes the target; the tree is not touched, and
    // a partition of another file system than the one wanted is passed over.
    // The last partition of the preferred file system found wins over any.
    const PartitionSink toTarget = [&](std::uint32_t, const KnownPartition& p) -> std::optional<storage::DriveItemId> {
        const FileSystemKind kind = fileSystemKind(p.type);
        if (search.onlyFileSystem != FileSystemKind::Unknown && kind != search.onlyFileSystem) return std::nullopt;
        target = p;
        if (search.preferredFileSystem != FileSystemKind::Unknown && kind == search.preferredFileSystem) preferred = p;
        return storage::kNoDriveItem;
    };
    PartitionRecorder recorder({}, 0, kSearchPartitionLimit, search.disk, search.params, toTarget);
    PartitionScan scan{device, recorder, progress, true};
    runPartitionScan(scan, search.mode);
    return preferred ? preferred : target;
}

void armAutomaticSearch(fs::ParamsJob& job, storage::SectorReader& reader, const AutomaticSearch& search,
                        ScanProgress& progress) {
    if (search.mode == PartitionScanMode::None) return;
    job.wholeDiskWithoutPartitions = search.wholeDiskWithoutPartitions;
    job.scanCount = search.scansBefore;
    job.automaticPartitionSearch = [&job, &reader, search, &progress] {
        const ScanStatus before = progress.status();
        progress.setStatus(search.mode == PartitionScanMode::Advanced ? ScanStage::SearchingPartitionsAdvanced
                                                                      : ScanStage::SearchingPartitionsStandard);
        const auto found = runAutomaticSearch(reader, search, progress);
        progress.firstSector = job.target.firstSector;
        progress.lastSector = job.target.endSector;
        progress.currentSector = job.target.firstSector;
        progress.setStatus(before.stage, before.total);
        if (!found || progress.stopping()) return false;

        fs::ScanTarget& t = job.target;
        const fs::ScanTarget whole = t;
        t.fileSystem = fileSystemKind(found->type);
        t.firstSector = found->start;
        t.endSector = found->end;
        t.partitionStart = found->start;
        t.partitionEnd = found->end;
        progress.firstSector = t.firstSector;
        progress.lastSector = t.endSector;
        progress.currentSector = t.firstSector;
        // The found partition's own boot sector, read as a scan of it would;
        // it does not search again.
        fs::ParamsJob again(job.reader, t, job.working, job.bootSectorUnusable);
        again.clearRecordTables = job.clearRecordTables;
        again.progress = job.progress;
        again.shared = job.shared;
        if (fs::computePartitionParameters(again)) return true;
        // No usable boot sector: the thorough scan derived the parameters
        // from what it found (the MFT mirror's record, the FATs).
        if (found->params && found->params->SPC != 0) {
            job.working = *found->params;
            return true;
        }
        t = whole;
        progress.firstSector = t.firstSector;
        progress.lastSector = t.endSector;
        progress.currentSector = t.firstSector;
        return false;
    };
}

}  // namespace salvage::search::partitions
