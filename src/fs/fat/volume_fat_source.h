#pragma once
// FAT sectors read through a volume, so that its byte limit applies.

#include "fs/fat/fat_sector_source.h"
#include "fs/volume.h"

namespace salvage::fs {

class VolumeSectorSource : public FatSectorSource {
public:
    explicit VolumeSectorSource(const Volume& volume) : volume_(volume) {}
    bool read(std::uint64_t first, std::uint32_t count, std::uint8_t* out) const override {
        return volume_.read(first, count, out);
    }

private:
    const Volume& volume_;
};

}  // namespace salvage::fs
