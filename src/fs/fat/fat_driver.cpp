#include "fs/fat/fat_driver.h"

#include "fs/boot_sector_fields.h"
#include "fs/boot_sector_read.h"
#include "fs/fat/fat_allocation.h"
#include "fs/fat/fat_basic_scan.h"
#include "fs/fat/fat_boot_params.h"
#include "fs/fat/fat_chain.h"
#include "fs/fat/fat_geometry.h"
#include "fs/fat/fat_volume.h"
#include "fs/fat/fat32_cluster0.h"

namespace salvage::fs {

namespace {

// On FAT the root is cluster 0. Cluster 5 is an ordinary cluster that small
// volumes keep folders in, so a parent 5 means the root only in the
// program's own lost-folder record, which is placed there with parent 5.
constexpr std::uint64_t kRootCluster = 0;
constexpr std::uint64_t kLostFolderParent = 5;
// FAT32 keeps a copy of its boot sector 6 sectors after it.
constexpr std::uint64_t kFat32BackupBoot = 6;

// The log keeps the FAT locations in 32-bit cells. A FAT volume that starts
// beyond 2^32 sectors stored their low halves; its FATs (and a FAT16 root)
// lie less than 2^32 sectors after its first sector, which gives the high
// half back. Volumes below that line load exactly as stored.
std::uint64_t rebaseSector(std::uint64_t stored, std::uint64_t volumeStart) {
    if (volumeStart <= 0xFFFFFFFFull || stored == 0) return stored;
    return volumeStart + static_cast<std::uint32_t>(stored - volumeStart);
}

class FatDriver final : public Driver {
public:
    explicit FatDriver(FileSystemKind kind) : kind_(kind) {}

    FileSystemKind kind() const override { return kind_; }

    bool probe(ByteSpan bootSector) const override {
        return kind_ == FileSystemKind::Fat32 ? hasFat32Label(bootSector) : hasFat16Label(bootSector);
    }

    // The partition search takes "32" at 85 or "16" at 57, the size at 32;
    // a volume below 65,536 sectors keeps it in the 16-bit field at 19 and
    // 0 at 32.
    bool partitionSearchSignature(ByteSpan b, bool /*cylinder*/) const override {
        return kind_ == FileSystemKind::Fat32 ? bytesEqual(b, 85, "32") : bytesEqual(b, 57, "16");
    }
    std::uint64_t sizeField(ByteSpan b) const override {
        if (b.size() < 36) return 0;
        const std::uint32_t large = le32(b.data(), 32);
        return large != 0 ? large : le16(b.data(), 19);
    }
    // FAT32 keeps its copy at the backup-sector field (offset 50), inside its
    // reserved sectors (offset 14); FAT16 keeps none.
    std::optional<std::uint64_t> bootCopyDistance(ByteSpan b, std::uint64_t /*size*/,
                                                  std::uint32_t unit) const override {
        if (kind_ != FileSystemKind::Fat32 || b.size() < 52) return std::nullopt;
        const std::uint64_t backup = le16(b.data(), 50);
        if (backup == 0 || backup == 0xFFFF || backup >= le16(b.data(), 14)) return std::nullopt;
        return backup * unit;
    }
    // The BPB and extended BPB up to the type text.
    std::pair<std::size_t, std::size_t> copiedBootFields() const override { return {11, 90}; }

    bool computeParams(ParamsJob& job) const override {
        if (kind_ == FileSystemKind::Fat32) return computeFat32Params(job);
        // A FAT16 target whose boot sector is labelled FAT32 is read as FAT32.
        Sector s;
        if (readOne(job, job.target.firstSector, s) && hasFat32Label(s)) {
            job.target.fileSystem = FileSystemKind::Fat32;
            return fat32Driver().computeParams(job);
        }
        return computeFat16Params(job);
    }

    bool estimateParams(ParamsJob& job) const override { return estimateFatGeometry(job); }
    bool hasParamsEstimate() const override { return true; }

    std::unique_ptr<Volume> open(const VolumeReader& device, const PartitionParams& params,
                                 VolumeSetup setup) const override {
        return std::make_unique<FatVolume>(kind_, device, FatGeometry::from(params), std::move(setup));
    }

    std::shared_ptr<const AllocationMap> openAllocation(const VolumeReader& volume,
                                                        const ScanTarget& target) const override {
        const FatGeometry p = FatGeometry::from(target.targetParams);
        return std::make_shared<FatAllocation>(volume, cellWidthFor(kind_), p.SPF, p.firstFAT, target.byteLimit);
    }

    // 128 sectors of 4096 bytes.
    std::uint32_t maxClusterSectors() const override { return 128 * 8; }

    BasicScanResult scanBasic(BasicScanJob& job) const override {
        return {scanFatBasic(job.volume, job.target, FatGeometry::from(job.working), job.sink, job.progress,
                            job.knownFolder)
                    .firstUnsweptCluster};
    }

    // A FAT32 boot sector whose cluster 0, read as the boot sector at
    // `sector` or as its copy 6 sectors in, is a known FAT volume's.
    bool isBootCopyOf(ByteSpan bootSector, std::uint64_t sector, std::uint64_t, FileSystemKind knownKind,
                      std::uint64_t, const PartitionParams* knownParams) const override {
        if (kind_ != FileSystemKind::Fat32 || !knownParams) return false;
        if (knownKind != FileSystemKind::Fat16 && knownKind != FileSystemKind::Fat32) return false;
        const std::uint64_t knownCluster0 = FatGeometry::from(*knownParams).Cluster0Start;
        const auto same = [&](std::uint64_t at) {
            const auto c = fat32Cluster0(bootSector, at);
            return c && *c == knownCluster0;
        };
        return same(sector) || (sector >= kFat32BackupBoot && same(sector - kFat32BackupBoot));
    }
    bool endsAtDiskEnd() const override { return kind_ == FileSystemKind::Fat32; }

    bool listsFoldersFromDisk() const override { return true; }
    const results::FileListColumns& listColumns(bool deepList) const override {
        return deepList ? results::entryListColumns() : results::fatListColumns();
    }
    std::uint64_t rootSelf() const override { return kRootCluster; }
    std::uint64_t miscellaneousParent() const override { return kLostFolderParent; }
    bool parentMeansRoot(std::uint64_t parent, bool programsOwn) const override {
        return parent == kRootCluster || (parent == kLostFolderParent && programsOwn);
    }
    std::uint64_t placedParent(std::uint64_t parent, bool programsOwn) const override {
        return parent == kLostFolderParent && programsOwn ? kRootCluster : parent;
    }
    void restoreLoggedParams(PartitionParams& params, std::uint64_t volumeStart) const override {
        FatGeometry g = FatGeometry::from(params);
        g.firstFAT = rebaseSector(g.firstFAT, volumeStart);
        g.secondFAT = rebaseSector(g.secondFAT, volumeStart);
        if (kind_ == FileSystemKind::Fat16) g.RootStart = rebaseSector(g.RootStart, volumeStart);
        g.storeInto(params);
    }
    FileTime timeFromFields(std::uint64_t date, std::uint64_t time) const override {
        return FileTime::fat(static_cast<std::uint16_t>(date & 0xFFFF), static_cast<std::uint16_t>(time & 0xFFFF));
    }
    const char* memoryErrorText() const override { return "Memory Allocation Error save fat file."; }

private:
    FileSystemKind kind_;
};

}  // namespace

const Driver& fat16Driver() {
    static const FatDriver driver(FileSystemKind::Fat16);
    return driver;
}

const Driver& fat32Driver() {
    static const FatDriver driver(FileSystemKind::Fat32);
    return driver;
}

}  // namespace salvage::fs
