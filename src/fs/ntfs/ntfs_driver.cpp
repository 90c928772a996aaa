/*
 * Answers the generic recovery code's questions about NTFS: whether a boot sector is one, where
 * its copy and its MFT lie, and how found entries hang under the root folder. The driver object
 * holds no state. Positions and sizes arrive with the calls as PartitionParams, which
 * computeParams fills from a boot sector, and are turned into NtfsGeometry where they are used.
 * scanBasic leaves behind the MFT's run list that later listing and saving work with;
 * restoreAfterLog rebuilds it when results come from a log.
 */
#include "fs/ntfs/ntfs_driver.h"

#include <array>
#include <string_view>

#include "fs/boot_sector_fields.h"
#include "fs/ntfs/mft_run_list.h"
#include "fs/ntfs/ntfs_basic_scan.h"
#include "fs/ntfs/ntfs_boot_params.h"
#include "fs/ntfs/ntfs_geometry.h"
#include "fs/ntfs/ntfs_volume.h"
#include "fs/ntfs/ntfs_volume_bitmap.h"

namespace salvage::fs::ntfs {

namespace {

// MFT record 5 is the root folder.
constexpr std::uint64_t kRootRecord = 5;

class NtfsDriver final : public Driver {
public:
    FileSystemKind kind() const override { return FileSystemKind::Ntfs; }

    // Compares only the name at byte 3. Neither the sector's end signature nor its field values
    // are checked, so a match does not yet mean that the geometry can be computed.
    bool probe(ByteSpan bootSector) const override { return bytesEqual(bootSector, 3, "NTFS"); }

    bool partitionSearchSignature(ByteSpan b, bool /*cylinder*/) const override { return probe(b); }
    // The sector count is the 8 bytes at offset 40, hence the minimum of 48 bytes; a shorter span
    // gives 0.
    std::uint64_t sizeField(ByteSpan b) const override { return b.size() >= 48 ? le64(b.data(), 40) : 0; }
    // The copy lies in the last sector, the one after the size counted.
    std::optional<std::uint64_t> bootCopyDistance(ByteSpan /*b*/, std::uint64_t size,
                                                  std::uint32_t /*unit*/) const override {
        // A volume that starts at sector 2048 with a size field of 1000 has its copy at sector
        // 3048.
        return size;
    }
    // An MFT record where the boot sector's MFT cluster lies.
    bool structuresFrom(const VolumeReader& device, ByteSpan b, std::uint64_t start,
                        std::uint32_t unit) const override {
        if (b.size() < kSectorSize) return false;
        const NtfsBootFields f = readNtfsBootFields(b);
        const std::uint64_t spc = std::uint64_t{ntfsClusterSectors(f.clusterCode)} * unit;
        // The division keeps start + mftCluster * spc within 64 bits, and spc must be tested for 0
        // first because it is the divisor. With start 2048, 8 sectors per cluster and MFT cluster
        // 786432, the record is read at sector 6293504.
        if (spc == 0 || f.mftCluster > (UINT64_MAX - start) / spc) return false;
        std::array<std::uint8_t, kSectorSize> record{};
        return device.read(start + f.mftCluster * spc, 1, record.data()) &&
               bytesEqual(ByteSpan(record.data(), record.size()), 0, "FILE");
    }
    // The BPB, the MFT positions and the serial number.
    std::pair<std::size_t, std::size_t> copiedBootFields() const override { return {11, 80}; }

    bool computeParams(ParamsJob& job) const override { return computeNtfsParams(job); }

    std::unique_ptr<Volume> open(const VolumeReader& device, const PartitionParams& params,
                                 VolumeSetup setup) const override {
        return std::make_unique<NtfsVolume>(device, NtfsGeometry::from(params), std::move(setup));
    }
    std::shared_ptr<const AllocationMap> openAllocation(const VolumeReader& volume,
                                                        const ScanTarget& target) const override {
        return std::make_shared<NtfsVolumeBitmap>(volume, NtfsGeometry::from(target.targetParams));
    }

    // 2 MiB.
    std::uint32_t maxClusterSectors() const override { return 4096; }

    BasicScanResult scanBasic(BasicScanJob& job) const override {
        job.progress.setStatus(ScanStage::SearchingNtfsDirectories);
        // Used when the job brings no run list: the scan reads the MFT through one in either case,
        // and this one is gone on return.
        MftRunList own;
        scanNtfsBasic(job.volume, NtfsGeometry::from(job.target.targetParams), job.mftRunList ? *job.mftRunList : own, job.sink,
                      job.progress);
        // The scan's counts are dropped here; what it found has already gone to the job's sink.
        return {};
    }
    bool scanLeavesLostFolders() const override { return false; }
    // listNtfsFolder writes names, sizes and times back into the EntryRecords, which the scan
    // records without a name or size.
    bool listingUpdatesRecords() const override { return true; }

    std::uint64_t sectorsPastSize() const override { return 1; }
    std::uint64_t endSlack() const override { return 10; }
    // The copy lies in the sector after the volume's size.
    bool isBootCopyOf(ByteSpan, std::uint64_t sector, std::uint64_t size, FileSystemKind knownKind,
                      std::uint64_t knownStart, const PartitionParams*) const override {
        // The reverse of bootCopyDistance. sector >= size is tested before the subtraction, which
        // would wrap on unsigned numbers otherwise.
        return knownKind == FileSystemKind::Ntfs && sector >= size && knownStart == sector - size;
    }

    bool listsFoldersFromDisk() const override { return false; }
    std::uint64_t rootSelf() const override { return kRootRecord; }
    std::uint64_t miscellaneousParent() const override { return 0; }
    bool rootsLostFolderRecord() const override { return true; }
    bool parentMeansRoot(std::uint64_t parent, bool) const override { return parent == kRootRecord; }
    bool isSystemEntry(const results::FileEntry& entry, std::uint64_t folder,
                       const PartitionParams& params) const override {
        constexpr std::uint64_t kExtendRecord = 11, kFirstUserRecord = 16;
        // Record 11 is the $Extend folder; whatever lies directly in it belongs to the volume,
        // under any name.
        if (folder == kExtendRecord) return true;
        // The tests below hold for the root only, so a user's file called $Boot in another folder
        // is not taken for a system file.
        if (folder != kRootRecord) return false;
        // Records 0 to 15 lie in the MFT's first run, where it starts: a
        // file read from one of them is the volume's own (a scan may not
        // know its name before it is saved).
        const NtfsGeometry g = NtfsGeometry::from(params);
        // With mftStart 6293504 and records of 2 sectors this covers sectors 6293504 to 6293535.
        // An mftStart of 0 means not found and would wrongly match the first sectors of the
        // device.
        if (!entry.folder && g.mftStart != 0 && entry.sector >= g.mftStart &&
            entry.sector < g.mftStart + kFirstUserRecord * g.recordSectors())
            return true;
        // The names catch what the sector test passes over, such as $Extend, which is a folder, or
        // any entry when the MFT's start is not known.
        static constexpr std::string_view kOwnFiles[] = {"$MFT",    "$MFTMirr", "$LogFile", "$Volume",
                                                         "$AttrDef", "$Bitmap",  "$Boot",    "$BadClus",
                                                         "$Secure",  "$UpCase",  "$Extend"};
        for (std::string_view own : kOwnFiles)
            if (entry.name == own) return true;
        return false;
    }
    // Parent 0 is what miscellaneousParent gives, and record 0 is the MFT itself, never a folder,
    // so such entries go under the root.
    std::uint64_t placedParent(std::uint64_t parent, bool) const override { return parent == 0 ? kRootRecord : parent; }
    void restoreAfterLog(const VolumeReader& volume, const PartitionParams& params, MftRunList& runList) const override {
        const NtfsGeometry g = NtfsGeometry::from(params);
        // No scan has filled the run list in this case, so it is built again from the stored
        // geometry.
        buildMftRunList(volume, g.Cluster0Start, g.mftStart, g.SPC, runList, g.recordSectors());
    }
    // An NTFS time is one 64-bit value, so the first field holds all of it and the second is
    // ignored.
    FileTime timeFromFields(std::uint64_t date, std::uint64_t) const override { return FileTime::windowsTime(date); }
    const char* memoryErrorText() const override { return "Memory Allocation Error save ntfs file."; }
};

}  // namespace

const Driver& ntfsDriver() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const NtfsDriver driver;
    return driver;
}

}  // namespace salvage::fs::ntfs
