#include "app/partition_params.h"

#include "common/bytes.h"
#include "common/file_system_kind.h"
#include "common/selection_kind.h"
#include "fs/boot_params.h"

namespace salvage::app {

search::partitions::PartitionParamsFn partitionParamsFor(storage::SectorReader& reader, int disk) {
    return [&reader, disk](const std::string& type, std::uint64_t start,
                           std::uint64_t end) -> std::optional<fs::PartitionParams> {
        fs::ScanTarget target;
        target.diskNumber = static_cast<std::uint16_t>(disk);
        target.fileSystem = fileSystemKind(type);
        if (target.fileSystem == FileSystemKind::Unknown) return std::nullopt;
        target.originalFileSystem = target.fileSystem;
        target.firstSector = start;
        target.endSector = end;
        target.partitionStart = start;
        target.partitionEnd = end;
        target.byteLimit = end * kSectorSize;
        target.selectionKind = SelectionKind::Partition;
        target.devicePath = storage::physicalDrivePath(disk);
        fs::PartitionParams working;
        bool unusable = false;
        fs::ParamsJob job(reader, target, working, unusable);
        // The search's worker reads beside the screen: never the shared device.
        job.shared = false;
        if (!fs::computePartitionParameters(job)) return std::nullopt;
        return working;
    };
}

}  // namespace salvage::app
