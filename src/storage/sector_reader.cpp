#include "storage/sector_reader.h"

#include <array>
#include <limits>

#include "common/bytes.h"

namespace salvage::storage {

const std::string& physicalDrivePath(int number) {
    static const std::array<std::string, platform::kMaxDisks> kPaths = [] {
        std::array<std::string, platform::kMaxDisks> paths;
        for (int i = 0; i < platform::kMaxDisks; ++i)
            paths[static_cast<std::size_t>(i)] = platform::physicalDrivePath(i);
        return paths;
    }();
    static const std::string kNone;
    if (number < 0 || number >= platform::kMaxDisks) return kNone;
    return kPaths[static_cast<std::size_t>(number)];
}

DeviceHandle SectorReader::openPath(const std::string& devicePath, std::string* error) const {
    auto file = registry_.resolve(devicePath);
    if (!file) {
        if (error) *error = "no disk is known as " + devicePath;
        return nullptr;
    }
    return platform::DeviceFile::open(*file, error);
}

bool SectorReader::readSectors(std::uint32_t count, const std::string& devicePath, std::uint64_t firstSector,
                               void* buffer, bool shared) {
    return readSectorBytes(count, devicePath, firstSector, buffer, shared) >= 0;
}

std::int64_t SectorReader::readSectorBytes(std::uint32_t count, const std::string& devicePath,
                                           std::uint64_t firstSector, void* buffer, bool shared) {
    if (readMethod.load() != 'N') return -1;
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * kSectorSize;
    if (bytes > std::numeric_limits<std::uint32_t>::max()) return -1;
    if (firstSector > std::numeric_limits<std::uint64_t>::max() / kSectorSize) return -1;

    DeviceHandle handle = shared ? sharedDevice() : nullptr;
    if (!handle) handle = openPath(devicePath, nullptr);
    if (!handle) return -1;
    return handle->readAt(firstSector * kSectorSize, buffer, static_cast<std::size_t>(bytes));
}

DeviceHandle SectorReader::openDevice(const std::string& devicePath, std::string* error) {
    const int mode = currentMode.load();
    if (mode == 1 || mode == 2) {
        if (auto shared = sharedDevice()) return shared;
    }
    return openPath(devicePath, error);
}

bool SectorReader::openSharedDevice(const std::string& devicePath, std::string* error) {
    auto wanted = registry_.resolve(devicePath);
    {
        std::lock_guard lock(sharedMutex_);
        if (shared_ && wanted && shared_->path() == *wanted) return true;
    }
    auto handle = openPath(devicePath, error);
    if (!handle) return false;
    setSharedDevice(std::move(handle));
    return true;
}

DeviceHandle SectorReader::sharedDevice() const {
    std::lock_guard lock(sharedMutex_);
    return shared_;
}

void SectorReader::setSharedDevice(DeviceHandle handle) {
    std::lock_guard lock(sharedMutex_);
    shared_ = std::move(handle);
}

void SectorReader::closeDevice() { setSharedDevice(nullptr); }

}  // namespace salvage::storage
