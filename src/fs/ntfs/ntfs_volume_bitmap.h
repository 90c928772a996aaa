#pragma once
// The NTFS volume bitmap ($Bitmap, MFT record 6) as an allocation map: bit n
// (least significant bit first) marks cluster n in use. Read whole along its
// run list on first use.

#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "fs/allocation_map.h"
#include "fs/ntfs/ntfs_geometry.h"

namespace salvage::fs::ntfs {

class NtfsVolumeBitmap : public AllocationMap {
public:
    NtfsVolumeBitmap(const VolumeReader& volume, const NtfsGeometry& geometry);

    std::optional<bool> anyInUse(std::uint64_t first, std::uint64_t count) const override;

private:
    bool load() const;

    VolumeReader volume_;
    NtfsGeometry geometry_;
    mutable std::once_flag loaded_;
    mutable std::vector<std::uint8_t> bits_;  // empty: not available
};

// The volume bitmap's bytes from the bytes of MFT record 6 (fixups applied):
// its unnamed data attribute, resident or along its runs, `readClusters`
// reading whole clusters. Empty when the record holds no usable bitmap or it
// is larger than `maxBytes`.
std::vector<std::uint8_t> volumeBitmapFromRecord(
    std::span<const std::uint8_t> record, std::uint64_t maxBytes,
    const std::function<bool(std::uint64_t cluster, std::uint64_t count, std::uint8_t* out)>& readClusters,
    std::uint32_t clusterBytes);

}  // namespace salvage::fs::ntfs
