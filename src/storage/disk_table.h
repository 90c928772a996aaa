#pragma once
// The process-wide partition table: for each of 26 disks, up to 50 partitions
// as the listing found them. Every search looks up where a partition begins
// and ends, what it holds and, for FAT, its parameters here.

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "common/partition_params.h"
#include "storage/drive_item_id.h"

namespace salvage::storage {

constexpr int kDiskSlots = 26;
constexpr std::uint32_t kPartitionsPerDisk = 50;

struct PartitionEntry {
    DriveItemId treeItem = kNoDriveItem;
    std::uint64_t startSector = 0;
    // MBR and extended partitions: start + count (one past the end); GPT
    // partitions: the entry's last sector, inclusive.
    std::uint64_t endSector = 0;
    std::uint32_t partitionNumber = 0;  // index in the disk's list, from 0
    fs::PartitionParams params;         // FAT parameters; zero otherwise
    // The end the partition table gives, in endSector's form, when it lies
    // past the disk's end and endSector was cut to the disk; 0 otherwise.
    std::uint64_t tableEndSector = 0;
    // endSector names the last sector (a GPT entry).
    bool endIsLastSector = false;

    // One past the last sector, whichever form endSector has.
    std::uint64_t pastEnd() const { return endIsLastSector ? endSector + 1 : endSector; }
    // A partition cut to the disk's end: the sectors its table gives past
    // the disk's end, which the source does not hold. 0 for one that fits.
    std::uint64_t missingSectors() const { return tableEndSector > endSector ? tableEndSector - endSector : 0; }
};

struct DiskSlot {
    std::uint32_t partitionCount = 0;
    std::array<std::string, kPartitionsPerDisk> partitionTypes;
    std::array<PartitionEntry, kPartitionsPerDisk> partitions;
};

// A slot's operations take the table's lock; readers that run during a scan
// copy what they need (a refresh is refused while a scan runs).
class DiskTable {
public:
    void reset();

    // Appends a partition to disk `disk`'s list. nullopt when the disk number
    // is out of range or its list is full.
    std::optional<std::uint32_t> add(int disk, const std::string& fileSystem, std::uint64_t start, std::uint64_t end,
                                     DriveItemId item = kNoDriveItem, const fs::PartitionParams& params = {},
                                     std::uint64_t tableEndSector = 0);

    // Copy of a disk's slot (empty for a number out of range).
    DiskSlot slot(int disk) const;
    std::uint32_t partitionCount(int disk) const;
    std::optional<PartitionEntry> entry(int disk, std::uint32_t index) const;
    std::string partitionType(int disk, std::uint32_t index) const;
    void setTreeItem(int disk, std::uint32_t index, DriveItemId item);
    // The entry's endSector is its last sector (GPT), not one past it.
    void setEndIsLastSector(int disk, std::uint32_t index);

    // The type name of partition `index` of `disk` when it has one, else the
    // guess from the size of the range (guessFsBySize).
    std::string guessFsBySize(int disk, std::uint64_t start, std::uint64_t end, std::uint32_t index) const;

private:
    mutable std::mutex mutex_;
    std::array<DiskSlot, kDiskSlots> slots_;
};

}  // namespace salvage::storage
