#pragma once
// The allocation map of a scan's volume, made once and kept while the scan's
// results are shown, so that every folder listing and save asks the same map
// instead of reading the volume's bitmap again.

#include <memory>
#include <mutex>
#include <string>

#include "fs/allocation_map.h"
#include "storage/sector_reader.h"

namespace salvage::search {

class VolumeAllocation {
public:
    // The map of `target`'s volume; a new one when the target changed since
    // the last call (a new scan or a loaded log). Null when the file system
    // has none. `reader` must outlive the map.
    std::shared_ptr<const fs::AllocationMap> mapFor(storage::SectorReader& reader, const fs::ScanTarget& target);

private:
    std::mutex mutex_;
    std::string key_;
    std::shared_ptr<const fs::AllocationMap> map_;
};

}  // namespace salvage::search
