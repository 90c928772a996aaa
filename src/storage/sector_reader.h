#pragma once
// Sector reads from disks and volumes. Every read of a source device goes
// through here or through a handle from openDevice(); sources are opened
// read-only and never written.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/device_file.h"
#include "platform/device_registry.h"

namespace salvage::storage {

using platform::DeviceHandle;

// The device path of disk N, "\\.\PhysicalDriveN", from the fixed table of 26.
const std::string& physicalDrivePath(int number);

class SectorReader {
public:
    explicit SectorReader(platform::DeviceRegistry& registry) : registry_(registry) {}

    // Reads `count` 512-byte sectors starting at `firstSector` into `buffer`
    // (at least count × 512 bytes). With `shared` and an open shared device
    // the read goes through it; otherwise the path is opened and closed here.
    // True when the read itself succeeded, also when it ended early at the end
    // of the device (the rest of the buffer is left as it was).
    bool readSectors(std::uint32_t count, const std::string& devicePath, std::uint64_t firstSector, void* buffer,
                     bool shared);
    // The same read, returning how many bytes it filled (fewer than
    // count × 512 when it ended at the end of the device), or -1 when it
    // failed. A sweep that reuses one buffer clears only the unfilled rest.
    std::int64_t readSectorBytes(std::uint32_t count, const std::string& devicePath, std::uint64_t firstSector,
                                 void* buffer, bool shared);

    // The shared device while a Basic or Deep Search screen is open and the
    // shared device is open; otherwise a new handle that the caller owns.
    // nullptr when the path cannot be opened.
    DeviceHandle openDevice(const std::string& devicePath, std::string* error = nullptr);

    // Opens `devicePath` as the shared device (keeps an already open one of
    // the same path). False when it cannot be opened.
    bool openSharedDevice(const std::string& devicePath, std::string* error = nullptr);
    DeviceHandle sharedDevice() const;
    void setSharedDevice(DeviceHandle handle);
    void closeDevice();

    // 'N' reads through the device files; any other value makes every read fail.
    std::atomic<char> readMethod{'N'};
    // The open search screen: 0 none, 1 Basic, 2 Deep, 3 Photo, 4 Video, 5 signature.
    std::atomic<int> currentMode{0};

    platform::DeviceRegistry& registry() { return registry_; }

private:
    DeviceHandle openPath(const std::string& devicePath, std::string* error) const;

    platform::DeviceRegistry& registry_;
    mutable std::mutex sharedMutex_;
    DeviceHandle shared_;
};

}  // namespace salvage::storage
