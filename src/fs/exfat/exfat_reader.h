#pragma once
// Reads exFAT directories: locates clusters and FAT cells from the partition
// parameters, walks a directory's cluster chain entry by entry, and delivers
// every directory as a DirRecord and every file as an EntryRecord (parent =
// first cluster of the holding directory, 5 for the root). Directories it
// meets are added to the traversal table, which scanExfatBasic walks
// breadth-first.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/scan_progress.h"
#include "fs/partition_params.h"
#include "fs/record_sink.h"
#include "fs/volume_reader.h"

namespace salvage::fs::exfat {

constexpr std::uint64_t kRootParent = 5;

// Where the volume's structures lie, in the terms the reader uses.
struct ExfatGeometry {
    std::uint64_t volumeByteOffset = 0;  // absolute byte where the volume starts
    std::uint32_t fatByteOffset = 0;     // from the volume start
    std::uint32_t spc = 0;
    std::uint32_t heapClusterOffset = 0;  // ClusterHeapOffset / SPC
    std::uint64_t cluster0Start = 0;
    std::uint32_t rootCluster = 0;
    bool bootSectorUnusable = false;

    // The volume start is partitionByteOffset; when the boot sector left it
    // 0 (a formatter that did not know the partition), the scan's first sector.
    static ExfatGeometry from(const ScanTarget& target, bool bootSectorUnusable = false);

    std::uint64_t clusterBytes() const { return std::uint64_t{spc} * 512; }
    // Byte offset of a cluster within the volume; with bootSectorUnusable the
    // sector Cluster0Start + cluster × SPC instead.
    std::uint64_t exfatClusterLocation(std::uint32_t cluster) const;
    // Absolute first sector of a cluster.
    std::uint64_t clusterSector(std::uint32_t cluster) const;
    // The cluster at a volume byte offset (rounded up between boundaries).
    std::uint32_t exfatCluster(std::uint64_t byteOffset) const;
};

// One directory found, in discovery order.
struct TraversalRow {
    std::uint32_t firstCluster = 0;
    std::uint32_t parentCluster = 0;
    std::uint8_t type = 0;  // 0x85 live, 0x05 deleted
    std::string name;
    std::uint32_t contiguousClusters = 0;  // > 0: stored without a FAT chain
};

// The root geometry worked out from the allocation bitmap and up-case table
// entries of a root directory, for a volume whose boot sector gave none.
struct RecoveredGeometry {
    std::uint32_t spc = 0;
    std::uint32_t rootCluster = 0;
    std::uint64_t cluster0Start = 0;
    std::uint32_t heapClusterOffset = 0;
};
std::optional<RecoveredGeometry> recoverRootGeometry(std::uint64_t bitmapLength, std::uint32_t upcaseCluster,
                                                      std::uint64_t upcaseLength, std::uint64_t partitionSectors,
                                                      std::uint64_t currentSector);

class ExfatReader {
public:
    ExfatReader(const VolumeReader& volume, ExfatGeometry geometry, RecordSink& sink, ScanProgress* progress = nullptr);

    // The next cluster from a FAT cell; nullopt for 0, 0x0FFFFFFF,
    // 0xFFFFFFF7, 0xFFFFFFFF, a cell below 2 or an unreadable cell.
    std::optional<std::uint32_t> readExfatFatCell(std::uint32_t cluster) const;

    // Reads one directory starting at `cluster`; parent 0 and the root's
    // own cluster (4 when it is not known) mean the root (5). A directory stored without a FAT chain is read over
    // `contiguousClusters` clusters; otherwise the chain is followed until a
    // cell gives no next cluster (a cell of 0 thus reads one cluster).
    void readExfatDirectory(std::uint32_t cluster, std::uint64_t parent, std::uint32_t contiguousClusters = 0);

    const std::vector<TraversalRow>& traversal() const { return traversal_; }
    const ExfatGeometry& geometry() const { return geometry_; }
    std::uint64_t folders() const { return folders_; }
    std::uint64_t files() const { return files_; }

private:
    const VolumeReader& volume_;
    ExfatGeometry geometry_;
    RecordSink& sink_;
    ScanProgress* progress_;
    std::vector<TraversalRow> traversal_;
    std::unordered_set<std::uint32_t> known_;  // first clusters already in the table
    std::uint64_t folders_ = 0;
    std::uint64_t files_ = 0;
};

struct ExfatScanResult {
    std::uint64_t folders = 0;
    std::uint64_t files = 0;
};

// The Basic Search scan: "KVR_Miscellaneous" first, then the root and every
// directory of the traversal table in order, rows added on the way included.
// Each directory is read once however often it is met, so a damaged tree
// with cycles ends.
ExfatScanResult scanExfatBasic(const VolumeReader& volume, const ScanTarget& target, RecordSink& sink,
                               ScanProgress& progress);

}  // namespace salvage::fs::exfat
