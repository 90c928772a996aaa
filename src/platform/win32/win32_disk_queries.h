#pragma once
// The disk and volume queries of an open handle (DeviceIoControl), their
// answers parsed by platform/disk_ioctl_results.

#include <windows.h>

#include <optional>
#include <vector>

#include "platform/disk_ioctl_results.h"

namespace salvage::platform::win32 {

std::optional<DriveGeometry> queryGeometry(HANDLE device);
std::optional<std::uint64_t> queryLength(HANDLE device);
std::optional<StorageDescriptor> queryStorageDescriptor(HANDLE device);
std::optional<std::vector<DiskExtent>> queryVolumeExtents(HANDLE volume);

}  // namespace salvage::platform::win32
