#include "fs/fat/fat_sector_source.h"

#include "common/bytes.h"

namespace salvage::fs {

bool DeviceFatSectorSource::read(std::uint64_t first, std::uint32_t count, std::uint8_t* out) const {
    if (count == 0) return false;
    if (first >= byteLimit_ / kSectorSize) return false;  // position at or beyond the limit
    return volume_.read(first, count, out);
}

}  // namespace salvage::fs
