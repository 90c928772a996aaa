#include "fs/file_data.h"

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

}  // namespace salvage::fs
