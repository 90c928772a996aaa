#include "fs/fat/fat_allocation.h"

namespace salvage::fs {

namespace {
std::uint64_t cellsPerSector(FatCellWidth width) { return width == FatCellWidth::Bits16 ? 256 : 128; }
}  // namespace

FatAllocation::FatAllocation(const VolumeReader& volume, FatCellWidth width, std::uint32_t sectorsPerFat,
                             std::uint64_t firstFatSector, std::uint64_t byteLimit)
    : ownSource_(std::make_unique<DeviceFatSectorSource>(volume, byteLimit)),
      cells_(*ownSource_, width, sectorsPerFat, firstFatSector),
      cellCount_(std::uint64_t{sectorsPerFat} * cellsPerSector(width)) {}

FatAllocation::FatAllocation(const FatSectorSource& source, FatCellWidth width, std::uint32_t sectorsPerFat,
                             std::uint64_t firstFatSector)
    : cells_(source, width, sectorsPerFat, firstFatSector),
      cellCount_(std::uint64_t{sectorsPerFat} * cellsPerSector(width)) {}

std::optional<bool> FatAllocation::anyInUse(std::uint64_t first, std::uint64_t count) const {
    if (first < 2 || count == 0 || first >= cellCount_ || count > cellCount_ - first) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (!isFat_) {
        const auto media = cells_.cell(0);
        const std::uint32_t high = cells_.width() == FatCellWidth::Bits16 ? 0xFF00u : 0x0FFFFF00u;
        isFat_ = media && (*media & high) == high && (*media & 0xF0u) == 0xF0u;
    }
    if (!*isFat_) return std::nullopt;
    for (std::uint64_t c = first; c < first + count; ++c) {
        const auto cell = cells_.cell(static_cast<std::uint32_t>(c));
        if (!cell) return std::nullopt;
        if (*cell != 0) return true;
    }
    return false;
}

}  // namespace salvage::fs
