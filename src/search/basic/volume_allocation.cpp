#include "search/basic/volume_allocation.h"

#include <fmt/format.h>

namespace salvage::search {

std::shared_ptr<const fs::AllocationMap> VolumeAllocation::mapFor(storage::SectorReader& reader,
                                                                  const fs::ScanTarget& target) {
    const fs::PartitionParams& p = target.targetParams;
    std::string key = fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", target.devicePath,
                                  fileSystemName(target.fileSystem), target.firstSector, target.byteLimit, p.SPC, p.SPF,
                                  p.firstFAT, p.RootStart, p.Cluster0Start, p.mftStart, p.partitionByteOffset);
    std::lock_guard lock(mutex_);
    if (!map_ || key != key_) {
        map_ = fs::openAllocationMap(fs::VolumeReader{reader.openDevice(target.devicePath)}, target);
        key_ = std::move(key);
    }
    return map_;
}

}  // namespace salvage::search
