#pragma once
// Reads exFAT directories: locates clusters and FAT cells from the partition
// parameters, walks a directory entry by entry, and delivers every
// directory as a DirRecord and every file as an EntryRecord (parent = first
// cluster of the holding directory, 5 for the root). Directories it meets
// are added to the traversal table, which scanExfatBasic walks
// breadth-first. When the boot sector gave no geometry, the reader works it
// out from the root directory's allocation-bitmap and up-case entries, or
// (Deep Search) from the first file it meets.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/partition_params.h"
#include "common/scan_progress.h"
#include "fs/exfat/exfat_entry.h"
#include "fs/exfat/exfat_geometry.h"
#include "fs/exfat/found_file_list.h"
#include "fs/record_sink.h"
#include "fs/volume_reader.h"

namespace salvage::fs::exfat {

constexpr std::uint64_t kRootParent = 5;

// One directory found, in discovery order.
struct TraversalRow {
    std::uint32_t firstCluster = 0;
    std::uint32_t parentCluster = 0;
    std::uint8_t type = 0;  // 0x85 live, 0x05 deleted
    std::string name;
    std::uint32_t contiguousClusters = 0;  // > 0: stored without a FAT chain
};

class ExfatReader {
public:
    ExfatReader(const VolumeReader& volume, ExfatGeometry geometry, RecordSink& sink, ScanProgress* progress = nullptr);

    // The next cluster from a FAT cell; nullopt for 0, 0x0FFFFFFF,
    // 0xFFFFFFF7, 0xFFFFFFFF, a cell below 2, an unreadable cell or a FAT
    // whose place is not known.
    std::optional<std::uint32_t> readExfatFatCell(std::uint32_t cluster) const;

    // Deep Search's continuation of a broken directory: from the FAT cell of
    // the first cluster that the last read recorded (rounded down to a
    // multiple of 4) onward, within the first SPF sectors of the FAT, the
    // first cell that is not free. A cell of 0xFFFFFFF7 or an end of chain
    // ends the search without a next cluster.
    std::optional<std::uint32_t> findNextUsedFatCell() const;

    // Reads one directory from the absolute sector `startSector`, which lies
    // in cluster `cluster` (0 when that is not known), and records what it
    // finds with `parent` as their parent; parent 0 and the root's own
    // cluster (4 when it is not known) mean the root (5). A read ends at an
    // entry of type 0 or of an unknown type. At the end of a cluster the
    // read goes on in the next one: over `contiguousClusters` clusters for a
    // directory stored without a FAT chain, else along the FAT chain until a
    // cell gives no next cluster (a cell of 0 thus reads one cluster). With
    // `deepSearch` the read ends with its cluster instead (the sweep looks for
    // the continuation among the following clusters), and on a volume without
    // a usable boot sector the parent becomes the cluster just before the data
    // of the read's first entry set. Returns how many sectors after
    // `startSector` the read went through: the sweep goes on after them.
    std::uint64_t readExfatDirectory(std::uint64_t startSector, std::uint32_t cluster, std::uint64_t parent,
                                     bool deepSearch = false, std::uint32_t contiguousClusters = 0);
    // How the last read ended: `open` when it went through the whole rest of
    // its cluster without meeting the directory's end (a Deep Search read:
    // the directory goes on in another cluster); `parent` the number its
    // records were given.
    struct ReadTail {
        bool open = false;
        std::uint64_t parent = 0;
    };
    ReadTail lastReadTail() const { return lastReadTail_; }
    // Sectors the caller holds already (the block a sweep has in its buffer,
    // read whole): a read of directory sectors that lies wholly inside them
    // takes them from there instead of the device. The bytes must stay as
    // they are until the next call; an empty span holds nothing.
    void holdSectors(std::uint64_t first, ByteSpan bytes) {
        heldFirst_ = first;
        held_ = bytes;
    }
    // The directory whose first cluster is `cluster`.
    void readDirectoryAtCluster(std::uint32_t cluster, std::uint64_t parent, std::uint32_t contiguousClusters = 0);

    // Takes the geometry of a boot sector met on the way (a sweep of a whole
    // disk): every later read uses it, as if the scan had started with it.
    void adoptBootGeometry(const ExfatGeometry& geometry);

    // The cluster at a volume byte offset; without a usable boot sector the
    // first cluster of the last entry set the reader completed, plus one.
    std::uint32_t exfatCluster(std::uint64_t byteOffset) const;

    // Whether the root geometry is known: set at an up-case table entry and
    // at the first file of a volume without one. The Deep Search sweep
    // clears it when it starts.
    bool rootGeometryKnown() const { return rootGeometryKnown_; }
    void clearRootGeometryKnown() { rootGeometryKnown_ = false; }
    bool bootSectorUnusable() const { return bootSectorUnusable_; }
    // The geometry was worked out by the reader (it differs from the one given).
    bool geometryRecovered() const { return geometryRecovered_; }

    // Where the names of the files found go for the screen; may be null.
    void setFoundFiles(FoundFileList* list) { foundFiles_ = list; }

    const std::vector<TraversalRow>& traversal() const { return traversal_; }
    const ExfatGeometry& geometry() const { return geometry_; }
    std::uint64_t folders() const { return folders_; }
    std::uint64_t files() const { return files_; }

private:
    std::uint64_t rootMapped(std::uint64_t parent) const;
    void record(const EntrySet& set, std::uint64_t parent);
    // A Deep Search read ended its cluster inside an entry set: the set's
    // rest is taken from the start of the next cluster (the FAT's, else the
    // following one) and recorded when it completes there.
    void finishSetInNextCluster(EntrySetAssembler& assembler, std::uint32_t cluster, std::uint64_t parent);
    // Root-geometry recovery at the up-case table entry in `sector`.
    bool recoverFromUpcase(const Entry& upcase, std::uint64_t sector);
    bool upcaseTableMatches(const RecoveredGeometry& g, const Entry& upcase) const;
    bool adopt(const RecoveredGeometry& g);
    // Root-geometry recovery at the stream extension of a file in `sector`.
    void recoverFromStream(const Entry& stream, std::uint64_t sector);
    std::uint64_t entrySectorsFrom(std::uint64_t sector) const;
    // The held bytes of sectors [first, first + count), or null when the
    // held sectors do not cover them all.
    const std::uint8_t* heldAt(std::uint64_t first, std::uint32_t count) const;

    const VolumeReader& volume_;
    ExfatGeometry geometry_;
    RecordSink& sink_;
    ScanProgress* progress_;
    FoundFileList* foundFiles_ = nullptr;
    std::vector<TraversalRow> traversal_;
    std::unordered_set<std::uint32_t> known_;  // first clusters already in the table
    std::uint64_t folders_ = 0;
    std::uint64_t files_ = 0;
    bool rootGeometryKnown_ = false;
    bool bootSectorUnusable_ = false;
    bool geometryRecovered_ = false;
    std::uint64_t bitmapLength_ = 0;     // of the last allocation-bitmap entry met
    std::uint32_t firstSetCluster_ = 0;  // first cluster of the first set the last read completed
    bool firstSetRecorded_ = false;
    std::uint32_t lastSetCluster_ = 0;  // first cluster of the last set completed
    ReadTail lastReadTail_;
    std::uint64_t heldFirst_ = 0;
    ByteSpan held_;
};

struct ExfatScanResult {
    std::uint64_t folders = 0;
    std::uint64_t files = 0;
    bool rootFound = false;  // the root directory could be read
};

// Receives the geometry a scan worked out itself: from the backup boot
// sector before any folder is read, or from the root directory's entries once
// every folder was read. The caller stores it where its listings find it.
using GeometryFound = std::function<void(const ExfatGeometry&)>;

// The Basic Search scan: "KVR_Miscellaneous" first, then the root and every
// directory of the traversal table in order, rows added on the way included.
// Each directory is read once however often it is met, so a damaged tree
// with cycles ends. When the parameters hold no root geometry (the boot
// sector was unusable), the geometry is taken from the backup boot sector,
// or else the root directory is looked for and the geometry worked out from
// its entries; what was found goes to `geometryFound`.
ExfatScanResult scanExfatBasic(const VolumeReader& volume, const ScanTarget& target, RecordSink& sink,
                               ScanProgress& progress, const GeometryFound& geometryFound = {},
                               FoundFileList* foundFiles = nullptr);

}  // namespace salvage::fs::exfat
