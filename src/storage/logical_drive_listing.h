#pragma once
// Logical drives: volumes of the listed disks that carry a file system, under
// "Logical Drives", each mapped onto its disk and registered as a partition of
// the disk when the partition table does not show it.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/volume_probe.h"
#include "storage/drive_listing.h"

namespace salvage::storage {

// The file-system name a volume shows: vfat by its version ("FAT32" stays,
// "FAT12"/"FAT16"/"FAT" give "FAT16"), exfat "exFAT", ntfs "NTFS", another
// type as blkid names it, "Unknown" when there is none.
std::string volumeFileSystemName(const platform::VolumeDescription& v);

// The volume serial as "%X" from the UUID's hex digits (the low 32 bits):
// "1A2B-3C4D" gives "1A2B3C4D", "0A1B2C3D4E5F6071" gives "4E5F6071".
std::string volumeSerialText(const std::string& uuid);

// Whether the logical drive of a disk with this media kind is listed.
bool volumePassesFilter(const std::string& diskMediaKind, bool allDisksProfile);

// The DriveInfo of a logical-drive item (fields 1-22).
DriveInfo volumeDriveInfo(const platform::VolumeDescription& v, const std::string& modeName);

// A disk whose partition table marks it dynamic: an MBR entry of type 0x42
// or a GPT entry of the LDM data type.
bool isDynamicDisk(const SectorRead& read, std::uint64_t totalSectors);

// Adds the volume [start, end) to its disk's partitions unless the disk
// already lists it; the last listed partition decides: added when its end
// equals the volume's end (with another start) or lies more than 63 sectors
// before it. A disk without listed partitions gets nothing. True when added.
bool registerVolumePartition(DriveState& state, int disk, std::uint64_t start, std::uint64_t end,
                             const std::string& fileSystem);

// Lists the logical drives into "Logical Drives" and appends to volumeList.
void listLogicalDrives(DriveState& state, SectorReader& reader, const ListingOptions& options,
                       const std::string& mountsFile = "/proc/self/mounts");

// The logical drive listed under "Logical Drives" with id `id` (its kernel
// name, "sdb1"): its disk and its area there [volumeStart, volumeEnd). Null
// when no listed logical drive has that id.
std::shared_ptr<const DriveInfo> findLogicalDrive(const DriveState& state, const std::string& id);

}  // namespace salvage::storage
