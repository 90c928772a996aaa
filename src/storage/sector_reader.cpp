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

bool SectorReader::readSectors(std::uint32_t count, const std::string& devicePath, std::uint64_t firstSector,
                               void* buffer, bool shared) {
    if (std::uint64_t{count} * kSectorSize > std::numeric_limits<std::uint32_t>::max()) return false;
    DevicePtr device = shared ? sharedFor(devicePath) : nullptr;
    if (!device) device = openMarked(devicePath, nullptr);
    return device && device->readSectors(firstSector, count, buffer).ok();
}

DevicePtr SectorReader::sharedFor(const std::string& devicePath) const {
    std::lock_guard lock(sharedMutex_);
    if (shared_ && shared_->devicePath() == devicePath) return shared_;
    return nullptr;
}

DevicePtr SectorReader::openDevice(const std::string& devicePath, Error* error) {
    if (auto shared = sharedFor(devicePath)) return shared;
    return openMarked(devicePath, error);
}

DevicePtr SectorReader::openSharedDevice(const std::string& devicePath, Error* error) {
    // The same name may stand for another file since the device was opened
    // (disks renumbered after a refresh): then it is opened anew.
    const auto wanted = registry_.resolve(devicePath);
    if (auto shared = sharedFor(devicePath); shared && wanted && shared->filePath() == *wanted) return shared;
    auto device = openMarked(devicePath, error);
    if (device) setSharedDevice(device);
    return device;
}

void SectorReader::setKnownUnreadable(const std::string& filePath, std::vector<UnreadableRange> ranges) {
    std::lock_guard lock(sharedMutex_);
    knownFile_ = filePath;
    known_ = std::move(ranges);
}

DevicePtr SectorReader::openMarked(const std::string& devicePath, Error* error) {
    DevicePtr device = Device::open(registry_, devicePath, error);
    if (!device) return device;
    std::lock_guard lock(sharedMutex_);
    if (!knownFile_.empty() && device->filePath() == knownFile_) device->setKnownUnreadable(known_);
    return device;
}

DevicePtr SectorReader::sharedDevice() const {
    std::lock_guard lock(sharedMutex_);
    return shared_;
}

void SectorReader::setSharedDevice(DevicePtr device) {
    std::lock_guard lock(sharedMutex_);
    shared_ = std::move(device);
}

void SectorReader::closeDevice() { setSharedDevice(nullptr); }

}  // namespace salvage::storage
