#include "fs/allocation_map.h"

#include "fs/driver.h"

namespace salvage::fs {

std::shared_ptr<const AllocationMap> openAllocationMap(const VolumeReader& volume, const ScanTarget& target) {
    const Driver* driver = driverFor(target.fileSystem);
    return driver ? driver->openAllocation(volume, target) : nullptr;
}

}  // namespace salvage::fs
