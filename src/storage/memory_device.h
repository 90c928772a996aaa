#pragma once
// A device over bytes in memory, for tests and fuzz targets: the same reads,
// results and failure records as a disk, with ranges that can be marked
// unreadable to exercise what callers do with a failed read.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "storage/device.h"

namespace salvage::storage {

class MemoryDevice final : public Device {
public:
    // `filePath` is the file it stands for, when a test puts it in place of
    // an attached image (the shared device is kept only for its own file).
    explicit MemoryDevice(std::vector<std::uint8_t> bytes, std::string devicePath = "memory",
                          std::uint32_t sectorSize = kSectorSize, std::string filePath = {});

    static std::shared_ptr<MemoryDevice> make(std::vector<std::uint8_t> bytes, std::string devicePath = "memory",
                                              std::uint32_t sectorSize = kSectorSize, std::string filePath = {}) {
        return std::make_shared<MemoryDevice>(std::move(bytes), std::move(devicePath), sectorSize, std::move(filePath));
    }

    // From now on, a read that touches any of these `count` 512-byte units
    // fails with EIO, as a bad sector does.
    void markUnreadable(std::uint64_t firstSector, std::uint64_t count);

    const std::string& filePath() const override;

protected:
    std::int64_t readAt(std::uint64_t offset, void* buffer, std::size_t length, int& error) override;

private:
    const std::vector<std::uint8_t> bytes_;
    const std::string filePath_;
    mutable std::mutex badMutex_;
    std::vector<UnreadableRange> bad_;
};

}  // namespace salvage::storage
