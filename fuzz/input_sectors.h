#pragma once
// The fuzz input as a run of 512-byte sectors (the last one padded with
// zeros) for the readers that take a FatSectorSource.

#include <cstdint>
#include <cstring>
#include <vector>

#include "fs/fat/fat_sector_source.h"

namespace salvage::fuzz {

class InputSectors : public fs::FatSectorSource {
public:
    InputSectors(const std::uint8_t* data, std::size_t size) : bytes_((size + 511) / 512 * 512, 0) {
        if (size) std::memcpy(bytes_.data(), data, size);
    }
    std::uint64_t count() const { return bytes_.size() / 512; }
    bool read(std::uint64_t first, std::uint32_t n, std::uint8_t* out) const override {
        if (first > count() || n > count() - first) return false;
        std::memcpy(out, bytes_.data() + first * 512, std::size_t{n} * 512);
        return true;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace salvage::fuzz
