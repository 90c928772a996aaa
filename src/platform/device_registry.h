#pragma once
// Disk numbers 0..25 and what stands behind them: whole-disk block devices
// of the machine (sorted by kernel name), then disk images attached by the
// user in the order attached. The core names disk N "\\.\PhysicalDriveN";
// this registry turns such a name into the file to open.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace salvage::platform {

constexpr int kMaxDisks = 26;

struct DiskSource {
    int number = -1;
    std::string kernelName;   // "sdb"; empty for an attached image
    std::string backingPath;  // "/dev/sdb" or the image file's absolute path
    bool isImage = false;
};

class DeviceRegistry {
public:
    // `sysfsRoot` and `devRoot` can point at a fake tree in tests.
    explicit DeviceRegistry(std::string sysfsRoot = "/sys", std::string devRoot = "/dev",
                            bool scanBlockDevices = true);

    // Lists the machine's whole-disk block devices again; attached images stay.
    void refresh();

    // Attaches a disk image (or any readable file or device) as the next disk
    // number. Returns the number, or -1 with `error` set to one line.
    int attachImage(const std::string& path, Error* error = nullptr);

    std::vector<DiskSource> disks() const;
    std::optional<DiskSource> disk(int number) const;

    // The disk whose backing path is `path` (after making it absolute), if any.
    std::optional<DiskSource> findByPath(const std::string& path) const;

    // The file behind a device path: "\\.\PhysicalDriveN" gives disk N's
    // backing path; any other path is returned as it is.
    std::optional<std::string> resolve(std::string_view devicePath) const;

    // The sector size every source is read in, as the user gave it (512 or
    // 4096); 0, the default, leaves each source its own.
    void setSectorSize(std::uint32_t bytes) { sectorSize_ = bytes; }
    std::uint32_t sectorSize() const { return sectorSize_; }

    const std::string& sysfsRoot() const { return sysfsRoot_; }
    const std::string& devRoot() const { return devRoot_; }

private:
    std::vector<DiskSource> numbered() const;  // requires mutex_

    std::string sysfsRoot_;
    std::string devRoot_;
    mutable std::mutex mutex_;
    std::vector<std::string> blockDevices_;  // kernel names, sorted
    std::vector<std::string> images_;        // absolute paths, in attach order
    std::atomic<std::uint32_t> sectorSize_{0};
};

// "\\.\PhysicalDrive%d".
std::string physicalDrivePath(int number);
// The disk number of a "\\.\PhysicalDriveN" path, or nullopt for any other path.
std::optional<int> physicalDriveNumber(std::string_view devicePath);

// The system's whole disks, in the order they are numbered (linux/: the
// listable /sys/block entries under `sysfsRoot` sorted by name; win32/: the
// physical drives that open, by number), and the file each is read from
// ("/dev/sdb" under `devRoot`; "\\.\PhysicalDrive1").
std::vector<std::string> systemDiskNames(const std::string& sysfsRoot);
std::string systemDiskPath(const std::string& devRoot, const std::string& name);

// Whether a /sys/block entry names a whole disk that may be listed: sd*,
// nvme*, mmcblk*, vd*, xvd*, hd*, and loop devices that have a backing file;
// not ram, zram, dm, md or sr devices.
bool isListableBlockDevice(const std::string& sysfsBlockDir, const std::string& name);

}  // namespace salvage::platform
