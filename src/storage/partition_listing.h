#pragma once
// Lists the partitions of a disk as its partition table shows them: the four
// MBR entries, the chain of extended boot records, or the GPT entries behind a
// protective MBR. Each partition is named from its first sector.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/partition_params.h"
#include "storage/disk_table.h"

namespace salvage::storage {

enum class PartitionOrigin : std::uint8_t { Primary, Logical, Gpt };

struct ListedPartition {
    std::string fileSystem;  // "FAT16", "FAT32", "NTFS", "exFAT"
    std::uint64_t startSector = 0;
    // In 512-byte units. Primary and logical: one past the last unit; GPT:
    // the last unit.
    std::uint64_t endSector = 0;
    PartitionOrigin origin = PartitionOrigin::Primary;
    fs::PartitionParams params;  // filled by the caller for MBR FAT partitions
    // The end the table gives when it lies past the disk's end (same form as
    // endSector); endSector is then cut to the disk. 0 for a partition that
    // fits.
    std::uint64_t tableEndSector = 0;
};

// Reads one 512-byte unit into `sector`; false when the read failed.
using SectorRead = std::function<bool(std::uint64_t sectorNumber, std::span<std::uint8_t, kSectorSize> sector)>;

// Primary entries that start fewer sectors than this before the disk's end
// end the listing (except a GPT disk's protective 0xEE entry, and an entry
// that runs past the disk's end: the disk is cut short).
constexpr std::uint64_t kPrimaryTailSectors = 24576;

// Lists at most `capacity` partitions of a disk of `totalSectors`. A disk
// whose sector 0 cannot be read or lacks the boot signature has none. The
// extended chain stops when a boot record repeats or the list is full; GPT
// entries are found through a valid header, else in sectors 2 to 33. A
// partition that runs past the disk's end is cut to it (tableEndSector keeps
// what the table said); a logical partition that starts there is not listed.
// Tables count the disk's own sectors of `sectorBytes` (512 or 4096); the
// listing gives 512-byte units either way. A GPT of 4096-byte sectors is
// also recognised on a disk said to have 512-byte ones (an image file).
std::vector<ListedPartition> listPartitions(const SectorRead& read, std::uint64_t totalSectors,
                                            std::uint32_t capacity = kPartitionsPerDisk,
                                            std::uint32_t sectorBytes = kSectorSize);

// Whether the computed FAT parameters belong with this partition: an MBR or
// extended-chain partition whose name begins with "FAT".
bool wantsFatParams(const ListedPartition& p);

}  // namespace salvage::storage
