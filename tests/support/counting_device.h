#pragma once

// An image in memory that counts the reads of each of its 512-byte sectors,
// for the tests of what an engine reads (and reads again); it may have holes,
// which it reports as an image file's holes are reported.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "storage/device.h"
#include "storage/sweep.h"

namespace salvage::test {

class CountingDevice final : public storage::Device {
public:
    static constexpr std::size_t kSector = 512;

    CountingDevice(std::vector<std::uint8_t> bytes, std::string devicePath, std::string file,
                   std::vector<storage::SectorRange> holes = {})
        : Device(std::move(devicePath), 512, bytes.size()),
          reads(bytes.size() / kSector),
          bytes_(std::move(bytes)),
          file_(std::move(file)),
          holes_(std::move(holes)) {}

    const std::string& filePath() const override { return file_; }

    DataUnits dataFrom(std::uint64_t first) const override {
        for (const storage::SectorRange& h : holes_) {
            if (first < h.first) return {first, h.first};
            if (first < h.end) first = h.end;
        }
        return {first, UINT64_MAX};
    }

    // Sectors read more than once, from `first` on.
    std::size_t readAgain(std::uint64_t first = 0) const {
        return static_cast<std::size_t>(
            std::count_if(reads.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(first, reads.size())),
                          reads.end(), [](std::uint32_t n) { return n > 1; }));
    }

    std::vector<std::uint32_t> reads;  // per sector

protected:
    std::int64_t readAt(std::uint64_t offset, void* buffer, std::size_t length, int& /*error*/) override {
        if (offset >= bytes_.size()) return 0;
        const std::size_t n = std::min<std::size_t>(length, bytes_.size() - offset);
        std::memcpy(buffer, bytes_.data() + offset, n);
        for (std::uint64_t s = offset / kSector; s < (offset + n + kSector - 1) / kSector; ++s) ++reads[s];
        return static_cast<std::int64_t>(n);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::string file_;
    std::vector<storage::SectorRange> holes_;
};

}  // namespace salvage::test
