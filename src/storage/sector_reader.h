#pragma once
// Sector reads by device path. Every read of a source device goes through a
// storage::Device; this class turns the device paths that callers pass into
// devices, and keeps the selection's device open while a search works on it
// (the shared device). Sources are opened read-only and never written.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/error.h"
#include "platform/device_registry.h"
#include "storage/device.h"

namespace salvage::storage {

// The device path of disk N, "\\.\PhysicalDriveN", from the fixed table of 26.
const std::string& physicalDrivePath(int number);

class SectorReader {
public:
    explicit SectorReader(platform::DeviceRegistry& registry) : registry_(registry) {}

    // Reads `count` 512-byte sectors starting at `firstSector` of the device
    // at `devicePath` into `buffer` (at least count × 512 bytes). With
    // `shared`, a shared device opened for this same path serves the read;
    // otherwise the path is opened for this read alone. True when the read
    // itself succeeded, also when it ended early at the end of the device
    // (the rest of the buffer is left as it was). A byte count that does not
    // fit 32 bits is refused.
    bool readSectors(std::uint32_t count, const std::string& devicePath, std::uint64_t firstSector, void* buffer,
                     bool shared);

    // The device at `devicePath`: the shared device when it was opened for
    // this path, else a new one that the caller owns. nullptr (and `error`)
    // when the path cannot be opened.
    DevicePtr openDevice(const std::string& devicePath, Error* error = nullptr);

    // Makes the device at `devicePath` the shared one (keeps an already open
    // one of the same path and file) and returns it; nullptr when the path
    // cannot be opened, and the shared device is then left as it was.
    DevicePtr openSharedDevice(const std::string& devicePath, Error* error = nullptr);
    DevicePtr sharedDevice() const;
    void setSharedDevice(DevicePtr device);
    void closeDevice();

    platform::DeviceRegistry& registry() { return registry_; }

    // Every device opened from now on for the file at `filePath` (an
    // image) gets these ranges as known unreadable (Device::setKnownUnreadable).
    void setKnownUnreadable(const std::string& filePath, std::vector<UnreadableRange> ranges);

private:
    // The shared device when it is the one opened for `devicePath`.
    DevicePtr sharedFor(const std::string& devicePath) const;
    DevicePtr openMarked(const std::string& devicePath, Error* error);

    platform::DeviceRegistry& registry_;
    mutable std::mutex sharedMutex_;
    DevicePtr shared_;
    std::string knownFile_;
    std::vector<UnreadableRange> known_;
};

}  // namespace salvage::storage
