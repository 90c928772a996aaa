#include "fs/exfat/exfat_driver.h"

#include "fs/boot_sector_fields.h"
#include "fs/exfat/exfat_allocation_bitmap.h"
#include "fs/exfat/exfat_boot_params.h"
#include "fs/exfat/exfat_geometry.h"
#include "fs/exfat/exfat_reader.h"
#include "fs/exfat/exfat_volume.h"
#include "fs/exfat/exfat_volume_locator.h"

namespace salvage::fs::exfat {

namespace {

// The root's record number; a parent of 0 means the root too.
constexpr std::uint64_t kRootRecord = 5;

class ExfatDriver final : public Driver {
public:
    FileSystemKind kind() const override { return FileSystemKind::Exfat; }

    bool probe(ByteSpan bootSector) const override { return hasExfatName(bootSector); }

    // The standard and advanced scans also want the cluster shift (109) set,
    // except on a volume of 4096-byte sectors (shift 12 at 108), whose
    // clusters are most often one sector (shift 0).
    bool partitionSearchSignature(ByteSpan b, bool cylinder) const override {
        return bytesEqual(b, 3, "EXFAT") && b.size() > 109 && (cylinder || b[109] != 0 || b[108] == 12);
    }
    std::uint64_t sizeField(ByteSpan b) const override { return b.size() >= 80 ? le64(b.data(), 72) : 0; }
    // Bytes per sector are 2 to the power of byte 108 (9..12).
    std::uint32_t bytesPerSectorField(ByteSpan b) const override {
        return b.size() > 108 && b[108] >= 9 && b[108] <= 12 ? 1u << b[108] : 0u;
    }
    // The backup boot region starts 12 sectors on.
    std::optional<std::uint64_t> bootCopyDistance(ByteSpan /*b*/, std::uint64_t /*size*/,
                                                  std::uint32_t unit) const override {
        return std::uint64_t{12} * unit;
    }
    // The offsets, lengths and serial number, before the volume flags.
    std::pair<std::size_t, std::size_t> copiedBootFields() const override { return {64, 106}; }

    bool computeParams(ParamsJob& job) const override { return computeExfatParams(job); }
    bool scansWithoutParams() const override { return true; }

    std::unique_ptr<Volume> open(const VolumeReader& device, const PartitionParams& params,
                                 VolumeSetup setup) const override {
        return std::make_unique<ExfatVolume>(device, ExfatGeometry::from(params), std::move(setup));
    }
    void completeSetup(const ScanTarget& target, VolumeSetup& setup) const override {
        setup.volumeStart = ExfatGeometry::from(target).partitionByteOffset / kSectorSize;
    }
    std::shared_ptr<const AllocationMap> openAllocation(const VolumeReader& volume,
                                                        const ScanTarget& target) const override {
        return std::make_shared<ExfatAllocationBitmap>(volume, ExfatGeometry::from(target));
    }

    // 32 MiB.
    std::uint32_t maxClusterSectors() const override { return 65536; }

    BasicScanResult scanBasic(BasicScanJob& job) const override {
        job.progress.setStatus(ScanStage::ReadingExfat, job.target.endSector);
        const GeometryFound store = [&job](const ExfatGeometry& g) {
            g.storeInto(job.working);
            g.storeInto(job.target.targetParams);
            if (job.geometryStored) job.geometryStored();
        };
        scanExfatBasic(job.volume, job.target, job.sink, job.progress, store, job.foundFiles);
        return {};
    }

    // The backup boot region begins 12 sectors after the main one.
    bool isBootCopyOf(ByteSpan, std::uint64_t sector, std::uint64_t, FileSystemKind knownKind,
                      std::uint64_t knownStart, const PartitionParams*) const override {
        return knownKind == FileSystemKind::Exfat && sector >= kBackupBootOffset &&
               knownStart == sector - kBackupBootOffset;
    }
    bool partitionSearchNeedsParams() const override { return false; }

    bool listsFoldersFromDisk() const override { return false; }
    std::uint64_t rootSelf() const override { return kRootRecord; }
    std::uint64_t miscellaneousParent() const override { return 0; }
    bool parentMeansRoot(std::uint64_t parent, bool) const override { return parent == 0 || parent == kRootRecord; }
    std::uint64_t placedParent(std::uint64_t parent, bool) const override { return parent == 0 ? kRootRecord : parent; }
    // The log keeps the cells a FAT reading of the volume has; the byte and
    // cluster offsets of the heap follow from them.
    void restoreLoggedParams(PartitionParams& p, std::uint64_t) const override {
        p.partitionByteOffset = 0;
        p.fatByteOffset = p.firstFAT * kSectorSize;
        p.heapClusterOffset = p.SPC != 0 ? static_cast<std::uint32_t>(p.Cluster0Start / p.SPC) : 0;
    }
    FileTime timeFromFields(std::uint64_t date, std::uint64_t time) const override {
        const auto low16 = [](std::uint64_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); };
        return FileTime::exfat(low16(date), low16(time), static_cast<std::uint8_t>(time >> 16),
                               static_cast<std::uint8_t>(time >> 24));
    }
    bool scanPositionMayGoBack() const override { return true; }
    const char* memoryErrorText() const override { return "Memory Allocation Error save exfat file."; }
};

}  // namespace

const Driver& exfatDriver() {
    static const ExfatDriver driver;
    return driver;
}

}  // namespace salvage::fs::exfat
