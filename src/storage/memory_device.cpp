#include "storage/memory_device.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/bytes.h"

namespace salvage::storage {

MemoryDevice::MemoryDevice(std::vector<std::uint8_t> bytes, std::string devicePath, std::uint32_t sectorSize,
                           std::string filePath)
    : Device(std::move(devicePath), sectorSize, bytes.size()),
      bytes_(std::move(bytes)),
      filePath_(std::move(filePath)) {}

void MemoryDevice::markUnreadable(std::uint64_t firstSector, std::uint64_t count) {
    std::lock_guard lock(badMutex_);
    bad_.push_back(UnreadableRange{firstSector, count});
}

const std::string& MemoryDevice::filePath() const { return filePath_; }

std::int64_t MemoryDevice::readAt(std::uint64_t offset, void* buffer, std::size_t length, int& error) {
    if (length == 0) return 0;
    const std::uint64_t firstUnit = offset / kSectorSize;
    const std::uint64_t endUnit = (offset + length - 1) / kSectorSize + 1;
    {
        std::lock_guard lock(badMutex_);
        for (const auto& r : bad_) {
            if (r.firstSector < endUnit && firstUnit < r.endSector()) {
                error = EIO;
                return -1;
            }
        }
    }
    if (offset >= bytes_.size()) return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, bytes_.size() - offset));
    std::memcpy(buffer, bytes_.data() + offset, n);
    return static_cast<std::int64_t>(n);
}

}  // namespace salvage::storage
