#pragma once
// The device a file-system reader works on: the sector reader and the scan's
// device path, bundled so that readers take one argument for their I/O.

#include <cstdint>
#include <string>

#include "storage/sector_reader.h"

namespace salvage::fs {

struct VolumeReader {
    storage::SectorReader& reader;
    std::string devicePath;

    // Reads `count` 512-byte sectors at absolute sector `first` into `buffer`.
    bool read(std::uint64_t first, std::uint32_t count, void* buffer) const {
        return reader.readSectors(count, devicePath, first, buffer, true);
    }
};

}  // namespace salvage::fs
