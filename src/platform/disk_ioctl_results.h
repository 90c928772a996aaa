#pragma once
// The output buffers of the Windows disk and volume queries, parsed from
// their bytes: IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, IOCTL_DISK_GET_LENGTH_INFO,
// IOCTL_STORAGE_QUERY_PROPERTY (StorageDeviceProperty) and
// IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS. The layouts are those of the
// structures the system fills (little-endian, x64 alignment); every offset
// the buffer gives is checked against what the call returned. Pure code:
// platform/win32 hands it what DeviceIoControl wrote, the tests recorded
// buffers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace salvage::platform {

// MEDIA_TYPE values the listing tells apart.
inline constexpr std::uint32_t kRemovableMedia = 11;
inline constexpr std::uint32_t kFixedMedia = 12;

// DISK_GEOMETRY_EX: the DISK_GEOMETRY, then the disk's size.
struct DriveGeometry {
    std::uint64_t cylinders = 0;
    std::uint32_t mediaType = 0;
    std::uint32_t tracksPerCylinder = 0;
    std::uint32_t sectorsPerTrack = 0;
    std::uint32_t bytesPerSector = 0;
    std::uint64_t diskSize = 0;
};
// nullopt when the buffer is shorter than the geometry and size.
std::optional<DriveGeometry> parseDriveGeometryEx(ByteSpan buffer);

// GET_LENGTH_INFO: the size in bytes of a disk or volume.
std::optional<std::uint64_t> parseLengthInfo(ByteSpan buffer);

// STORAGE_DEVICE_DESCRIPTOR: its strings (trimmed of the blanks devices pad
// them with; empty when the offset is 0 or points outside the buffer or
// the descriptor's own size), the removable flag and the bus type.
struct StorageDescriptor {
    bool removable = false;
    std::uint32_t busType = 0;  // STORAGE_BUS_TYPE
    std::string vendor;
    std::string product;
    std::string revision;
    std::string serial;
};
std::optional<StorageDescriptor> parseStorageDeviceDescriptor(ByteSpan buffer);

// The listing's bus name for a STORAGE_BUS_TYPE: "USB", "ATA", "SATA",
// "NVME", "SD", "MMC", "SCSI", "VIRTUAL", "FILEBACKEDVIRTUAL", ..., and
// "UNKNOWN" for a value it does not know.
std::string storageBusName(std::uint32_t busType);

// VOLUME_DISK_EXTENTS: the areas of disks a volume lies on (one for a
// partition, several for a spanned volume of a dynamic disk).
struct DiskExtent {
    std::uint32_t diskNumber = 0;
    std::uint64_t startingOffset = 0;  // bytes
    std::uint64_t length = 0;          // bytes
};
// nullopt when the buffer is shorter than the count it gives.
std::optional<std::vector<DiskExtent>> parseVolumeDiskExtents(ByteSpan buffer);

}  // namespace salvage::platform
