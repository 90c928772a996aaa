#pragma once
// What the system tells about a disk: size, geometry, removable flag, bus and
// the device strings. Whole-disk block devices are described from sysfs (a
// fake tree in tests) and, on the real /sys, from udev; attached images from
// their file.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/device_registry.h"

namespace salvage::platform {

struct DiskDescription {
    DiskSource source;
    std::uint64_t sizeBytes = 0;
    std::uint32_t heads = 255;           // tracks per cylinder (HDIO_GETGEO, else 255)
    std::uint32_t sectorsPerTrack = 63;  // HDIO_GETGEO, else 63
    std::uint32_t bytesPerSector = 512;  // what the disk reports; reads always use 512
    bool removable = false;              // sysfs "removable" = 1
    // Bus name as the disk listing shows it: "USB", "ATA", "SATA", "NVME",
    // "SD", "MMC", "VIRTUAL", "FILEBACKEDVIRTUAL" (an image), "UNKNOWN".
    std::string bus = "UNKNOWN";
    std::string vendor;
    std::string model;
    std::string revision;
    std::string serial;
};

// nullopt when the disk cannot be described (gone from sysfs, image file
// unreadable): the listing then skips it.
std::optional<DiskDescription> describeDisk(const DeviceRegistry& registry, const DiskSource& disk);

// The bus name for udev's ID_BUS / ID_PATH / ID_ATA_SATA or, without udev,
// for the resolved sysfs device path and kernel name.
std::string busName(const std::string& idBus, const std::string& idPath, bool sata, const std::string& kernelName,
                    const std::string& devicePath, const std::string& mmcType);

// The computer's name (empty when it cannot be had).
std::string systemName();

}  // namespace salvage::platform
