#pragma once
// One file system on a device: FAT16/FAT32, exFAT or NTFS. A volume knows
// where its structures lie (its file system's own geometry type) and answers what the save
// engine, the file lists and opening ask of a file: where its data lies,
// what its entry left out, whether newer data took its clusters, and the
// rows of a folder. Nothing above fs/ reads a FAT cell or an MFT record.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/file_entry.h"
#include "common/file_row.h"
#include "common/file_system_kind.h"
#include "common/partition_params.h"
#include "common/records.h"
#include "fs/allocation_map.h"
#include "fs/fat/subfolder_names.h"
#include "fs/file_data.h"
#include "fs/folder_list_hooks.h"
#include "fs/volume_reader.h"

namespace salvage::fs {

class Driver;

// What a volume is opened with besides its device and parameters.
struct VolumeSetup {
    // Reads whose first sector lies beyond this byte position are refused
    // (they count as failed); 0: no limit.
    std::uint64_t byteLimit = 0;
    // One past the last sector of the volume's area on the device (the
    // partition or range selected); a file's data ends there. 0: not known.
    std::uint64_t endSector = 0;
    // NTFS: the first sector of a found ("Recognised") partition whose
    // Cluster0Start is not 0; runs are shifted by it. 0 otherwise.
    std::uint64_t recognisedOffset = 0;
    // exFAT: absolute first sector of the volume (its FAT and cluster heap
    // are counted from there).
    std::uint64_t volumeStart = 0;
    // Which clusters the volume marks in use now; null when not known.
    std::shared_ptr<const AllocationMap> allocation;
    // The entries saved are those the volume's own folders hold now (Basic
    // Search): a live file's FAT chain is its own. False for Deep Search,
    // whose entries may be older than the FAT (a volume formatted again).
    bool chainsAreTheEntries = true;
};

// What a volume made of an entry that a scan left incomplete.
enum class EntryCompletion {
    Unreadable,  // the entry's record (or first data) cannot be read: pass it over
    Complete,    // nothing was missing
    Completed,   // name and size were read from the entry's record
};

// What listing one folder takes besides the volume.
struct FolderRequest {
    // FAT: the folder's first cluster (0: the root). exFAT, NTFS: unused.
    std::uint32_t folderCluster = 0;
    // exFAT, NTFS: the records of the folder, in EntryVector order. NTFS
    // stores what it reads from their MFT records (name, size, time, the
    // deleted mark) back into them.
    std::span<results::EntryRecord> records;
    // FAT: self numbers of folders in the results tree (chains stop there),
    // the root correction's lookup, and one past the volume's last sector
    // (0: not known).
    std::function<bool(std::uint32_t cluster)> knownFolder;
    std::function<std::optional<std::uint32_t>(std::uint16_t lowHalf)> rootFolderByLowHalf;
    std::uint64_t volumeEndSector = 0;
    // FAT: the columns of a Deep Search list (the file system's index from
    // 0, the attribute, the correction) instead of the Basic ones; Deep
    // lists do not continue broken folders.
    bool deepList = false;
    int fileSystemIndex = 0;
    // NTFS: reading the record of "$MFTMirr" corrects SPC in these (when
    // set) from the mirror's size.
    PartitionParams* targetParams = nullptr;
    PartitionParams* workingParams = nullptr;
    FolderListHooks hooks;
};

// What naming the child folders of one folder takes besides the volume.
struct SubfolderRequest {
    std::uint32_t folderCluster = 0;  // the folder's first cluster
    // Folders of the results tree other than this one: its chain stops there.
    KnownFolderTest knownFolder;
    FolderListHooks hooks;
    // A reader of the FAT shared by several namings; null: one of its own.
    FatCellReader* cells = nullptr;
};

class Volume {
public:
    Volume(FileSystemKind kind, const VolumeReader& device, VolumeSetup setup);
    virtual ~Volume() = default;
    Volume(const Volume&) = delete;
    Volume& operator=(const Volume&) = delete;

    FileSystemKind kind() const { return kind_; }
    // The driver of the volume's file system.
    const Driver& driver() const;
    const VolumeSetup& setup() const { return setup_; }
    const VolumeReader& device() const { return device_; }

    // Reads `count` 512-byte sectors at absolute sector `first`; false when
    // the read failed or starts beyond the byte limit.
    bool read(std::uint64_t first, std::uint32_t count, void* buffer) const;

    // Where the file's bytes are read from; nullopt when there is nothing to
    // write (NTFS: the record cannot be read, or its resident content does
    // not fit the record).
    virtual std::optional<FileData> fileData(const results::FileEntry& entry) const = 0;

    // One past the last sector file data can come from: the volume's end
    // (setup().endSector), the end of the clusters its own structures can
    // address, or the device's end, whichever comes first; nullopt when none
    // is known.
    std::optional<std::uint64_t> dataEndSector() const;

    // Fills what a scan left out of an entry before it is saved.
    virtual EntryCompletion completeEntry(results::FileEntry& entry) const = 0;

    // Appends the rows of one folder's files to `rows`.
    virtual void listFolder(const FolderRequest& request, std::vector<results::FileRow>& rows) const = 0;

    // Hands the folder entries of a folder's own directory to `found`, sector
    // by sector, until the end of the directory or a cancel: the names its
    // child folders have there. Only FAT volumes read them; exFAT and NTFS
    // scans record their folders with their names, and these give none.
    virtual void readSubfolderNames(const SubfolderRequest& request, const SubfolderSink& found) const;

    // Where the volume's clusters lie, in the numbering of its allocation
    // map: cluster C starts at zeroSector + C × sectors, and file data can
    // lie in clusters from firstCluster on. Nullopt when the geometry does
    // not say.
    struct ClusterLayout {
        std::uint64_t zeroSector = 0;
        std::uint32_t sectors = 0;
        std::uint64_t firstCluster = 0;
    };
    std::optional<ClusterLayout> clusterLayout() const;

    // True when `data` lies at least partly in clusters the volume marks in
    // use now. False when the map cannot tell.
    bool dataOverwritten(const FileData& data) const;
    // The same for a deleted entry's data as fileData() gives it; false for
    // a live entry and when no allocation map is known.
    bool entryOverwritten(const results::FileEntry& entry) const;

protected:
    // Sectors per cluster of the volume's allocation records; 0: not known.
    virtual std::uint32_t clusterSectors() const = 0;
    // The sector where cluster 0 would lie, in the numbering of the volume's
    // own allocation records; none when the volume has no such sector.
    virtual std::optional<std::uint64_t> clusterZeroSector() const = 0;
    // The first cluster number that holds data: 2 where the allocation
    // table's first two cells are reserved (FAT, exFAT), 0 on NTFS.
    virtual std::uint64_t firstDataCluster() const { return 2; }
    // One past the last sector of the last cluster the file system's
    // allocation table has a cell for; none when it cannot tell.
    virtual std::optional<std::uint64_t> clusterAreaEnd() const { return std::nullopt; }
    // The same for a table of `fatSectors` sectors with `cellsPerFatSector`
    // cells per sector, cluster C at clusterZeroSector() + C × clusterSectors().
    std::optional<std::uint64_t> cellAreaEnd(std::uint64_t fatSectors, std::uint64_t cellsPerFatSector) const;
    // The data of a deleted file of `size` bytes from `firstCluster` whose
    // chain is gone: around the clusters the allocation map marks in use
    // (fs/free_cluster_walk.h), up to the volume's end. Nullopt when there
    // is no map or it says nothing: the first cluster is in use or not known.
    std::optional<FileData> dataAroundLiveClusters(std::uint64_t firstCluster, std::uint64_t size) const;

private:
    FileSystemKind kind_;
    VolumeReader device_;
    VolumeSetup setup_;
};

// The volume of `kind` (FAT16, FAT32, exFAT or NTFS); null for any other.
std::unique_ptr<Volume> openVolume(FileSystemKind kind, const VolumeReader& device, const PartitionParams& params,
                                   VolumeSetup setup = {});

// The volume a scan target reads: its parameters, byte limit and placement,
// with `allocation` as its allocation map, or a map of its own (read on
// first use) when none is given. Null for a target of no known file system.
std::shared_ptr<const Volume> openTargetVolume(const VolumeReader& device, const ScanTarget& target,
                                               std::shared_ptr<const AllocationMap> allocation = nullptr);

}  // namespace salvage::fs
