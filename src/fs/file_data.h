#pragma once
// Where the bytes of one file lie on the source: stretches of sectors in file
// order (a sparse stretch reads as zeros), or bytes held in the file's own
// record (resident NTFS data).

#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "common/file_entry.h"

namespace salvage::fs {

struct DataExtent {
    std::uint64_t firstSector = 0;
    std::uint64_t sectorCount = 0;
    bool sparse = false;  // no position on the disk: zeros
    bool operator==(const DataExtent&) const = default;
};

struct FileData {
    std::vector<DataExtent> extents;
    bool resident = false;
    std::vector<std::uint8_t> residentBytes;
    bool operator==(const FileData&) const = default;
};

// Sectors the file's size covers, rounded up.
constexpr std::uint64_t sectorsForBytes(std::uint64_t bytes) {
    return bytes / kSectorSize + (bytes % kSectorSize != 0 ? 1 : 0);
}

// One contiguous stretch of the file's size from `firstSector`.
FileData contiguousData(std::uint64_t firstSector, std::uint64_t size);

// Adds a stretch, joining it to the last one when it continues it.
void appendExtent(std::vector<DataExtent>& extents, const DataExtent& extent);

// Bytes the extents cover, saturating at the largest value (resident data:
// its bytes).
std::uint64_t coveredBytes(const FileData& data);

// Ends the file's data where it first reaches sector `endSector`: the part of
// a stretch at or past it and every stretch after it (sparse ones included,
// whose place in the file lies behind the cut) are dropped. Resident data is
// left alone. True when anything was dropped.
bool cutDataAt(FileData& data, std::uint64_t endSector);

// Where the bytes of a file found by its signature lie (its signatureData),
// as the save engine and the check read them.
FileData signatureFileData(const results::FileEntry& entry);

}  // namespace salvage::fs
