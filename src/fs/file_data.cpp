#include "fs/file_data.h"

#include <limits>

#include "common/bytes.h"

namespace salvage::fs {

FileData contiguousData(std::uint64_t firstSector, std::uint64_t size) {
    FileData data;
    if (size > 0) data.extents.push_back({firstSector, sectorsForBytes(size), false});
    return data;
}

void appendExtent(std::vector<DataExtent>& extents, const DataExtent& extent) {
    if (extent.sectorCount == 0) return;
    if (!extents.empty()) {
        DataExtent& last = extents.back();
        const bool continues = last.sparse == extent.sparse &&
                               (extent.sparse || last.firstSector + last.sectorCount == extent.firstSector);
        if (continues) {
            last.sectorCount += extent.sectorCount;
            return;
        }
    }
    extents.push_back(extent);
}

std::uint64_t coveredBytes(const FileData& data) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    if (data.resident) return data.residentBytes.size();
    std::uint64_t sectors = 0;
    for (const DataExtent& extent : data.extents) {
        if (extent.sectorCount > kMax - sectors) return kMax;
        sectors += extent.sectorCount;
    }
    return sectors > kMax / kSectorSize ? kMax : sectors * kSectorSize;
}

bool cutDataAt(FileData& data, std::uint64_t endSector) {
    if (data.resident) return false;
    auto& extents = data.extents;
    for (std::size_t i = 0; i < extents.size(); ++i) {
        DataExtent& extent = extents[i];
        if (extent.sparse) continue;
        if (extent.firstSector >= endSector) {
            extents.erase(extents.begin() + static_cast<std::ptrdiff_t>(i), extents.end());
            return true;
        }
        if (extent.sectorCount > endSector - extent.firstSector) {
            extent.sectorCount = endSector - extent.firstSector;
            extents.erase(extents.begin() + static_cast<std::ptrdiff_t>(i) + 1, extents.end());
            return true;
        }
    }
    return false;
}

FileData signatureFileData(const results::FileEntry& entry) {
    FileData data;
    for (const results::SectorStretch& s : entry.signatureData)
        appendExtent(data.extents, {s.firstSector, sectorsForBytes(s.byteCount), false});
    return data;
}

}  // namespace salvage::fs
