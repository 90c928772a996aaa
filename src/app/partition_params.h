#pragma once
// How a desktop or command-line search works out the parameters of a
// partition the partition search found: the boot sector read as a scan of
// that partition would read it, through a handle of its own.

#include "search/partitions/partition_recorder.h"
#include "storage/sector_reader.h"

namespace salvage::app {

// The parameters of a partition of disk `disk` by its boot sector; the
// function returns nullopt for a type no search reads, or when the boot
// sector gives no usable parameters. `reader` must outlive the function.
search::partitions::PartitionParamsFn partitionParamsFor(storage::SectorReader& reader, int disk);

}  // namespace salvage::app
