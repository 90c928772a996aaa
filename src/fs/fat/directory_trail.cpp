#include "fs/fat/directory_trail.h"

#include "common/bytes.h"

namespace salvage::fs {

void DirectorySectorTrail::enter(std::uint64_t sector) {
    if (count_ > 0 && recent_[0] == sector) return;
    for (std::size_t i = kKept - 1; i > 0; --i) recent_[i] = recent_[i - 1];
    recent_[0] = sector;
    if (count_ < kKept) ++count_;
}

SectorFetch DirectorySectorTrail::fetch() const {
    return [this](std::uint64_t n, std::span<std::uint8_t, kSectorSize> out) {
        if (count_ == 0 || n >= recent_[0]) return false;
        const std::uint64_t back = recent_[0] - n;
        if (back >= count_) return false;
        return source_.read(recent_[back], 1, out.data());
    };
}

}  // namespace salvage::fs
