#pragma once
// The volumes of the machine's listed disks that carry a file system: each
// partition from sysfs (start and size), or the whole disk when it has no
// partitions, probed with libblkid; mount point and free space when mounted.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_registry.h"

namespace salvage::platform {

struct VolumeDescription {
    std::string id;                 // kernel name: "sdb1", or "sdb" for a whole-disk volume
    std::string devicePath;         // "/dev/sdb1"
    int diskNumber = -1;            // the registry's number of the disk that holds it
    std::uint64_t startSector = 0;  // on its disk
    std::uint64_t sizeSectors = 0;
    std::string type;     // blkid TYPE: "vfat", "exfat", "ntfs", ...
    std::string version;  // blkid VERSION: "FAT16", "FAT32", ...
    std::string label;
    std::string uuid;
    std::string mountPoint;                  // empty when not mounted
    std::optional<std::uint64_t> freeBytes;  // statvfs of the mount point
};

// Volumes of the registry's block-device disks in disk order (attached images
// have none). `mountsFile` lists the mounts ("/proc/self/mounts").
std::vector<VolumeDescription> listVolumes(const DeviceRegistry& registry,
                                           const std::string& mountsFile = "/proc/self/mounts");

// The device a volume is read through: the registry's device folder and the
// volume's kernel name ("/dev/sdb1" for "sdb1").
std::string volumeDevicePath(const DeviceRegistry& registry, const std::string& id);

// libblkid's TYPE, VERSION, LABEL and UUID of a device or file; false when no
// file system is recognised or it cannot be read.
bool probeFileSystem(const std::string& path, VolumeDescription& volume);

// libblkid's LABEL of the file system that starts `offsetBytes` into the
// device or file `path` and spans `sizeBytes`: the FAT and exFAT volume-label
// entry or boot-sector label, the NTFS $Volume name. libblkid reads only
// inside that window. Empty when there is no label or it cannot be read.
std::string probeLabelAt(const std::string& path, std::uint64_t offsetBytes, std::uint64_t sizeBytes);

}  // namespace salvage::platform
