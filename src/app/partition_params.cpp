#include "app/partition_params.h"

#include "search/partitions/boot_sector_params.h"

namespace salvage::app {

search::partitions::PartitionParamsFn partitionParamsFor(storage::SectorReader& reader, int disk) {
    // A handle of its own: the search's worker reads beside the screen.
    return search::partitions::bootSectorParams(reader, storage::physicalDrivePath(disk));
}

}  // namespace salvage::app
