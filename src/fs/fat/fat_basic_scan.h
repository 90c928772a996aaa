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
#include <functional>
#include <optional>

#include "common/partition_params.h"
#include "common/scan_progress.h"
#include "fs/fat/fat_chain.h"
#include "fs/fat/fat_geometry.h"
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

// The file entries in `sectorCount` sectors of a directory held in memory,
// up to its end mark: what the progress counts as files met. `ended`, when
// given, tells whether the end mark was met.
std::uint64_t countDirectoryFiles(const std::uint8_t* sectors, std::uint64_t sectorCount, std::uint64_t firstSector,
                                  std::uint64_t byteLimit, bool* ended = nullptr);

// Takes each named entry of a root directory; false stops the reading.
using RootEntryFound = std::function<bool(results::RootEntryRecord)>;

// Reads the root directory of the FAT16/FAT32 volume of geometry `g` (the fixed root
// area, or the root cluster's chain, which ends at a known folder) and hands
// each named entry (only folders when `foldersOnly`) to `found`, long names
// assembled.
void readRootDirectory(const VolumeReader& volume, FileSystemKind fileSystem, const FatGeometry& g,
                       std::uint64_t byteLimit, bool foldersOnly, const KnownFolderTest& knownFolder,
                       const RootEntryFound& found);

// `target` gives the file system, the end of the sweep and the byte limit;
// `geometry` where the volume's structures lie (Cluster0Start, SPC, RootStart, RootSectors, SPF,
// firstFAT). `knownFolder` stops the root's chain at a folder the results
// already hold. Progress: firstSector..lastSector is the data area,
// currentSector the sector reached, folderCount and fileCount the entries
// met; stops between reads when a stop is requested.
FatScanResult scanFatBasic(const VolumeReader& volume, const ScanTarget& target, const FatGeometry& geometry,
                           RecordSink& sink, ScanProgress& progress, const KnownFolderTest& knownFolder = {});

}  // namespace salvage::fs
