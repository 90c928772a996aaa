#pragma once
// An in-memory disk for the FAT tests: sectors that were never written read
// as zeros; sectors listed in `unreadable` fail.

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "fs/fat/fat_sector_source.h"

namespace salvage::fs::test {

class MemorySectorSource : public FatSectorSource {
public:
    bool read(std::uint64_t first, std::uint32_t count, std::uint8_t* out) const override {
        ++reads;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (unreadable.count(first + i)) return false;
            auto it = sectors.find(first + i);
            if (it == sectors.end())
                std::memset(out + i * 512, 0, 512);
            else
                std::memcpy(out + i * 512, it->second.data(), 512);
        }
        return true;
    }

    std::vector<std::uint8_t>& sector(std::uint64_t number) {
        auto& s = sectors[number];
        s.resize(512);
        return s;
    }
    void put16(std::uint64_t sectorNumber, std::size_t offset, std::uint16_t v) {
        auto& s = sector(sectorNumber);
        s[offset] = static_cast<std::uint8_t>(v);
        s[offset + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void put32(std::uint64_t sectorNumber, std::size_t offset, std::uint32_t v) {
        put16(sectorNumber, offset, static_cast<std::uint16_t>(v));
        put16(sectorNumber, offset + 2, static_cast<std::uint16_t>(v >> 16));
    }
    // FAT cells relative to a FAT at `fatStart`.
    void setFat32(std::uint64_t fatStart, std::uint32_t cluster, std::uint32_t value) {
        put32(fatStart + cluster / 128, (cluster % 128) * 4, value);
    }
    void setFat16(std::uint64_t fatStart, std::uint32_t cluster, std::uint16_t value) {
        put16(fatStart + cluster / 256, (cluster % 256) * 2, value);
    }

    std::map<std::uint64_t, std::vector<std::uint8_t>> sectors;
    std::set<std::uint64_t> unreadable;
    mutable int reads = 0;
};

}  // namespace salvage::fs::test
