#include "search/partitions/boot_sector_params.h"

#include "common/bytes.h"
#include "fs/boot_params.h"

namespace salvage::search::partitions {

PartitionParamsFn bootSectorParams(storage::SectorReader& reader, std::string devicePath) {
    return [&reader, devicePath = std::move(devicePath)](const std::string& type, std::uint64_t start,
                                                         std::uint64_t end) -> std::optional<fs::PartitionParams> {
        fs::ScanTarget target;
        target.fileSystem = fileSystemKind(type);
        if (target.fileSystem == FileSystemKind::Unknown) return std::nullopt;
        target.originalFileSystem = target.fileSystem;
        target.firstSector = start;
        target.endSector = end;
        target.partitionStart = start;
        target.partitionEnd = end;
        target.byteLimit = end * kSectorSize;
        target.selectionKind = DriveItemKind::Partition;
        target.devicePath = devicePath;
        fs::PartitionParams working;
        bool unusable = false;
        fs::ParamsJob job(reader, target, working, unusable);
        job.shared = false;
        if (!fs::computePartitionParameters(job)) return std::nullopt;
        return working;
    };
}

}  // namespace salvage::search::partitions
