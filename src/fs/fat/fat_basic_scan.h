#pragma once
// The Basic Search scan of a FAT16/FAT32 volume: the data area is swept for
// directory clusters, whose first sector begins with the "." and ".."
// entries and names its own cluster. Each one becomes a DirRecord (self =
// its cluster, parent = the ".." entry's cluster). Its name is the one the
// root directory gives that cluster, when it does, else "DIR" + the folder
// count: the root's folder entries are read into the sink once, before the
// first cluster is examined, and a directory cluster takes (consumes) the
// last one that names it.

#include <cstdint>
#include <optional>

#include "common/partition_params.h"
#include "common/scan_progress.h"
#include "fs/fat/fat_chain.h"
#include "fs/record_sink.h"
#include "fs/volume_reader.h"

namespace salvage::fs {

struct FatScanResult {
    // Set when a stop ended the sweep: the first cluster it did not examine.
    std::optional<std::uint64_t> firstUnsweptCluster;
};

// True when `sector` (512 bytes) is the first sector of the directory that
// starts at `cluster`: "." and ".." entries, the first naming `cluster`.
bool isDirectoryCluster(const std::uint8_t* sector, std::uint32_t cluster);

// `target` gives the file system, the end of the sweep and the byte limit;
// `params` the geometry (Cluster0Start, SPC, RootStart, RootSectors, SPF,
// firstFAT). `knownFolder` stops the root's chain at a folder the results
// already hold. Progress: firstSector..lastSector is the data area,
// currentSector the sector reached, folderCount and fileCount the entries
// met; stops between reads when a stop is requested.
FatScanResult scanFatBasic(const VolumeReader& volume, const ScanTarget& target, const PartitionParams& params,
                           RecordSink& sink, ScanProgress& progress, const KnownFolderTest& knownFolder = {});

}  // namespace salvage::fs
