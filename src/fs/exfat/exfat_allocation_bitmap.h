#pragma once
// The exFAT allocation bitmap as an allocation map: bit n of the bitmap
// (least significant bit first) marks cluster n + 2 in use. The bitmap is
// found through its entry (type 0x81) in the root directory and read whole
// on first use.

#include <mutex>
#include <vector>

#include "fs/allocation_map.h"
#include "fs/exfat/exfat_geometry.h"

namespace salvage::fs::exfat {

class ExfatAllocationBitmap : public AllocationMap {
public:
    ExfatAllocationBitmap(const VolumeReader& volume, ExfatGeometry geometry);

    std::optional<bool> anyInUse(std::uint64_t first, std::uint64_t count) const override;

private:
    // Finds and reads the bitmap; false when it cannot be had.
    bool load() const;

    VolumeReader volume_;
    ExfatGeometry geometry_;
    mutable std::once_flag loaded_;
    mutable std::vector<std::uint8_t> bits_;  // empty: not available
};

// The bit of `cluster` in an allocation bitmap; nullopt outside it.
std::optional<bool> bitmapBit(const std::vector<std::uint8_t>& bits, std::uint64_t cluster);

}  // namespace salvage::fs::exfat
