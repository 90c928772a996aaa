#pragma once
// One file system as the rest of the program sees it: its kind and name,
// how its boot sector is recognised, how its geometry is worked out, how its
// volume and allocation map are opened, how a Basic Search reads it, and the
// few rules of its records that the results and the save engine follow.
// Every file system has one driver in its own folder (fs/fat, fs/exfat,
// fs/ntfs), listed once in drivers.cpp; callers ask the driver and never
// which file system they hold.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "common/bytes.h"
#include "common/file_row.h"
#include "common/file_system_kind.h"
#include "common/file_time.h"
#include "common/partition_params.h"
#include "common/scan_progress.h"
#include "fs/allocation_map.h"
#include "fs/boot_params.h"
#include "fs/record_sink.h"
#include "fs/volume.h"
#include "fs/volume_reader.h"

namespace salvage::fs {

namespace exfat {
class FoundFileList;
}
namespace ntfs {
class MftRunList;
}

// What a Basic Search scan of one volume takes. The fields after `progress`
// are used by the file systems that need them and may be left empty.
struct BasicScanJob {
    BasicScanJob(const VolumeReader& v, ScanTarget& t, PartitionParams& w, RecordSink& s, ScanProgress& p)
        : volume(v), target(t), working(w), sink(s), progress(p) {}

    const VolumeReader& volume;
    ScanTarget& target;
    PartitionParams& working;  // the geometry the scan reads with
    RecordSink& sink;
    ScanProgress& progress;
    // FAT: the root's chain stops at a folder the results already hold.
    KnownFolderTest knownFolder;
    // exFAT: called when the scan worked the geometry out itself and stored
    // it into `working` and the target's parameters; and the files it met
    // outside any folder.
    std::function<void()> geometryStored;
    exfat::FoundFileList* foundFiles = nullptr;
    // NTFS: the run list of $MFT, rebuilt by the scan and kept for listing
    // and saving.
    ntfs::MftRunList* mftRunList = nullptr;
};

struct BasicScanResult {
    // Set when a stop ended a sweep over clusters: the first one it did not
    // examine.
    std::optional<std::uint64_t> firstUnsweptCluster;
};

class Driver {
public:
    virtual ~Driver() = default;

    virtual FileSystemKind kind() const = 0;
    std::string_view name() const { return fileSystemName(kind()); }

    // True when `bootSector` (512 bytes) carries this file system's signature.
    virtual bool probe(ByteSpan bootSector) const = 0;

    // Works out the geometry from the boot sector (computePartitionParameters
    // for this file system); may relabel the target (a FAT16 target whose
    // boot sector says FAT32) and then answers as that file system's driver.
    virtual bool computeParams(ParamsJob& job) const = 0;
    // The geometry where no boot sector gives it, from the volume's own
    // structures; false when the file system has no such estimate.
    virtual bool estimateParams(ParamsJob& /*job*/) const { return false; }
    virtual bool hasParamsEstimate() const { return false; }
    // True when the Basic Search scan goes on whatever the boot sector said
    // (it works the geometry out itself).
    virtual bool scansWithoutParams() const { return false; }

    // The volume on `device` with `params`; `target` completes the setup with
    // what this file system needs of it.
    virtual std::unique_ptr<Volume> open(const VolumeReader& device, const PartitionParams& params,
                                         VolumeSetup setup) const = 0;
    virtual void completeSetup(const ScanTarget& /*target*/, VolumeSetup& /*setup*/) const {}
    // Which clusters the volume marks in use, read on first use.
    virtual std::shared_ptr<const AllocationMap> openAllocation(const VolumeReader& volume,
                                                                const ScanTarget& target) const = 0;

    // The largest cluster, in 512-byte sectors, its readers can use.
    virtual std::uint32_t maxClusterSectors() const = 0;

    // The Basic Search scan of the volume: its folders and files into the sink.
    virtual BasicScanResult scanBasic(BasicScanJob& job) const = 0;
    // True when that scan leaves folders whose parent it did not find, to be
    // searched for after it (FAT, exFAT); false when every record names its
    // parent (NTFS: the tree is built from nothing and opened at its root).
    virtual bool scanLeavesLostFolders() const { return true; }

    // ---- the search for lost partitions ---------------------------------
    // The boot sector as the partition search tells it (a looser test than
    // probe: the signature text alone, at its own offset); `cylinder`: the
    // cylinder scan, which takes every form the others refuse.
    virtual bool partitionSearchSignature(ByteSpan bootSector, bool cylinder) const = 0;
    // The volume's size in its own sectors, from the boot sector's field.
    virtual std::uint64_t sizeField(ByteSpan bootSector) const = 0;
    // The bytes per sector the boot sector gives (0 when its field holds none).
    virtual std::uint32_t bytesPerSectorField(ByteSpan bootSector) const;
    // How far past its boot sector, in 512-byte units, the volume keeps the
    // copy of it; `size` is the volume's size and `unit` its sector in
    // 512-byte units. nullopt when it keeps none.
    virtual std::optional<std::uint64_t> bootCopyDistance(ByteSpan /*bootSector*/, std::uint64_t /*size*/,
                                                          std::uint32_t /*unit*/) const {
        return std::nullopt;
    }
    // Whether the volume `bootSector` describes has its first structure
    // where that boot sector puts it when the volume starts at `start`
    // (`unit`: 512-byte units per sector of the volume): what tells a copy
    // whose volume's own boot sector is blank from a boot sector of its own.
    // False when the file system has no such test.
    virtual bool structuresFrom(const VolumeReader& /*device*/, ByteSpan /*bootSector*/, std::uint64_t /*start*/,
                                std::uint32_t /*unit*/) const {
        return false;
    }
    // The bytes [first, end) of the boot sector a copy repeats (geometry and
    // serial number): two boot sectors that agree there describe one volume.
    virtual std::pair<std::size_t, std::size_t> copiedBootFields() const = 0;
    // Sectors the volume holds past the size its boot sector gives (NTFS:
    // the copy of its boot sector in the sector after them).
    virtual std::uint64_t sectorsPastSize() const { return 0; }
    // A found end that lies fewer than this many sectors from a known
    // volume's end is that volume's, where the search allows it (NTFS: 10);
    // 0: only the same end.
    virtual std::uint64_t endSlack() const { return 0; }
    // True when the boot sector `bootSector` found at `sector`, giving `size`
    // sectors, is the copy a known volume (of `knownKind`, starting at
    // `knownStart`, with `knownParams` when they were worked out) keeps of
    // its own boot sector.
    virtual bool isBootCopyOf(ByteSpan /*bootSector*/, std::uint64_t /*sector*/, std::uint64_t /*size*/,
                              FileSystemKind /*knownKind*/, std::uint64_t /*knownStart*/,
                              const PartitionParams* /*knownParams*/) const {
        return false;
    }
    // True when the search works out a found or known volume's parameters,
    // to tell its structures from those of a volume whose boot sector is gone.
    virtual bool partitionSearchNeedsParams() const { return true; }
    // True when a found volume that would run past the disk's end ends there.
    virtual bool endsAtDiskEnd() const { return false; }

    // ---- the rules of its records -------------------------------------
    // True when a folder's files are read from the folder's own directory
    // on the disk, found by its first cluster (FAT); false when they are the
    // scan's entry records whose parent is the folder (exFAT, NTFS). Such
    // a file system also names its sub-folders from their parent's
    // directory when a folder is opened or expanded.
    virtual bool listsFoldersFromDisk() const = 0;
    // The columns of the rows its folder listing gives; `deepList`: the
    // listing of a Deep Search (FAT lists those as entry rows).
    virtual const results::FileListColumns& listColumns(bool /*deepList*/) const {
        return results::entryListColumns();
    }
    // The self number of the root folder: the root cluster 0 (FAT) or the
    // root's record 5 (exFAT, NTFS).
    virtual std::uint64_t rootSelf() const = 0;
    // True when listing a folder reads its records' own structures and
    // stores what it read (name, size, time, the deleted mark) back into the
    // records it was given (NTFS: the MFT records).
    virtual bool listingUpdatesRecords() const { return false; }
    // The parent of the program's own lost-folder record, which is placed
    // under the root.
    virtual std::uint64_t miscellaneousParent() const = 0;
    // Whether a record whose parent is `parent` lies in the root;
    // `programsOwn`: the record is the lost-folder record.
    virtual bool parentMeansRoot(std::uint64_t parent, bool programsOwn) const = 0;
    // True when the lost-folder record is placed in the root whatever parent
    // it names, and its parent becomes rootSelf() (NTFS).
    virtual bool rootsLostFolderRecord() const { return false; }
    // True when `entry`, in the folder with self number `folder`, is one of
    // the file system's own files, which a user's files are listed and saved
    // without unless asked for (NTFS: the files of records 0 to 15, "$MFT",
    // "$LogFile", ..., "$Extend", and what "$Extend" holds); `params` are
    // the volume's parameters.
    virtual bool isSystemEntry(const results::FileEntry& /*entry*/, std::uint64_t /*folder*/,
                               const PartitionParams& /*params*/) const {
        return false;
    }
    // The parent a record is placed under: root numbers become rootSelf().
    virtual std::uint64_t placedParent(std::uint64_t parent, bool programsOwn) const = 0;
    // Completes parameters a scanning log gave back (it keeps some in 32-bit
    // cells or not at all) for a volume whose first sector is `volumeStart`.
    virtual void restoreLoggedParams(PartitionParams& /*params*/, std::uint64_t /*volumeStart*/) const {}
    // Rebuilds what a scan keeps beside its records and a scanning log does
    // not hold (NTFS: the run list of $MFT).
    virtual void restoreAfterLog(const VolumeReader& /*volume*/, const PartitionParams& /*params*/,
                                 ntfs::MftRunList& /*runList*/) const {}
    // The time the two numbers of a recorded time stand for (time_fields.h).
    virtual FileTime timeFromFields(std::uint64_t date, std::uint64_t time) const = 0;
    // True when a scan's current sector may move backwards (its readers
    // follow the directory tree across the volume), so a progress bar must
    // not take a lower position as an error.
    virtual bool scanPositionMayGoBack() const { return false; }
    // The message shown when a file's transfer buffer cannot be had.
    virtual const char* memoryErrorText() const = 0;
};

// Every driver, in the order boot sectors are recognised.
std::span<const Driver* const> drivers();

// The driver of `kind`; null for Unknown.
const Driver* driverFor(FileSystemKind kind);
// The driver of the file system named `name` ("FAT16", ...); null for another.
const Driver* driverNamed(std::string_view name);
// The first driver whose probe takes `bootSector`; null when none does.
const Driver* probeDriver(ByteSpan bootSector);

// Shorthands of the common questions for a kind that may be Unknown.
bool listsFoldersFromDisk(FileSystemKind kind);

}  // namespace salvage::fs
