#pragma once
// What one partition search knows of a disk's partitions, and how it adds
// one: the partitions already listed (and their parameters, worked out once
// for the comparisons of the thorough scan), the duplicate rules, the limit
// of 26 partitions per disk, and the entry and tree item a new one gets.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/partition_params.h"
#include "storage/drive_listing.h"

namespace salvage::search::partitions {

// The disk a search reads.
struct PartitionSearchDisk {
    int number = 0;
    std::string devicePath;
    std::uint64_t totalSectors = 0;
    std::uint32_t cylinders = 0;
    std::uint32_t tracksPerCylinder = 0;
    std::uint32_t sectorsPerTrack = 0;
    storage::DriveItemId item = storage::kNoDriveItem;  // the disk's tree item
};

// The parameters of a partition of `type` from `start` to `end` as its boot
// sector gives them; nullopt when it gives none.
using PartitionParamsFn =
    std::function<std::optional<fs::PartitionParams>(const std::string& type, std::uint64_t start, std::uint64_t end)>;

struct KnownPartition {
    std::string type;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::optional<fs::PartitionParams> params;  // worked out or derived; nullopt when unknown
    bool found = false;                         // added by this search
};

struct FoundPartition {
    std::uint32_t number = 0;  // as the item text counts it, from 1
    std::string type;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    storage::DriveItemId item = storage::kNoDriveItem;
};

// The most partitions a disk takes through the search.
inline constexpr std::uint32_t kSearchPartitionLimit = 26;

// Where a search puts what it finds: given the number of the new one
// (from 1) and the partition, adds it and returns its tree item
// (kNoDriveItem when none is made); nullopt when it is refused.
using PartitionSink = std::function<std::optional<storage::DriveItemId>(std::uint32_t number, const KnownPartition&)>;

class PartitionRecorder {
public:
    // A disk: takes the partitions listed under the disk now; the numbering
    // of new ones and the limit start from the number of items under the
    // disk. New ones go into the disk table and under the disk item.
    PartitionRecorder(storage::DriveState& drives, const PartitionSearchDisk& disk, PartitionParamsFn params);

    // Any other range of `totalSectors` sectors: `known` are there already,
    // numbering starts after `counted`, and `sink` adds what is found.
    PartitionRecorder(std::vector<KnownPartition> known, std::uint32_t counted, std::uint32_t limit,
                      const PartitionSearchDisk& disk, PartitionParamsFn params, PartitionSink sink);

    bool full() const { return counter_ >= limit_; }

    // The duplicate rule: a known partition of that type with that start and
    // end; with `slack`, one whose end lies within the file system's slack
    // (NTFS: less than 10 sectors).
    bool isKnown(const std::string& type, std::uint64_t start, std::uint64_t end, bool slack) const;

    // A known partition whose boot sector this one (`bootSector` at `start`,
    // giving `size` sectors) repeats, by the file system's rule: the NTFS
    // copy at the volume's end (start + size), the exFAT copy 12 sectors in,
    // or a FAT32 sector whose cluster 0 (read as a boot sector at `start` or
    // as its copy 6 sectors in) is a known FAT partition's.
    bool isBackupOfKnown(const std::string& type, ByteSpan bootSector, std::uint64_t start, std::uint64_t size) const;

    // A known partition of `type` (FAT16 and FAT32 both count for "FAT")
    // whose parameters satisfy `test`.
    bool anyKnown(const std::string& typePrefix, const std::function<bool(const KnownPartition&)>& test) const;
    // A known partition holding sector `sector` whose type begins with `typePrefix`.
    bool insideKnown(const std::string& typePrefix, std::uint64_t sector) const;
    // The end of a known partition that starts at `start`.
    std::optional<std::uint64_t> endOfKnownAt(std::uint64_t start) const;

    // Adds the partition: its entry in the disk table, the item "Partition -
    // n ( type )" under the disk. False when the disk is full.
    bool record(const std::string& type, std::uint64_t start, std::uint64_t end,
                std::optional<fs::PartitionParams> params = std::nullopt);

    const std::vector<FoundPartition>& found() const { return found_; }
    const std::vector<KnownPartition>& known() const { return known_; }
    const PartitionSearchDisk& disk() const { return disk_; }
    // The parameters the boot sector of a partition gives (nullopt without a way to work them out).
    std::optional<fs::PartitionParams> paramsOf(const std::string& type, std::uint64_t start, std::uint64_t end) const;

private:
    void workOutKnownParams();

    PartitionSearchDisk disk_;
    PartitionParamsFn params_;
    PartitionSink sink_;
    std::uint32_t counter_ = 0;
    std::uint32_t limit_ = kSearchPartitionLimit;
    std::vector<KnownPartition> known_;
    std::vector<FoundPartition> found_;
};

}  // namespace salvage::search::partitions
