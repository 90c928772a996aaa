#include "storage/sector_size_detection.h"

#include <array>

#include "storage/boot_recognition.h"
#include "storage/partition_table.h"

namespace salvage::storage {

namespace {

using Sector = std::array<std::uint8_t, kSectorSize>;

constexpr std::uint64_t kUnitsPerLargeSector = kLargeSectorSize / kSectorSize;

bool readUnit(const SectorRead& read, std::uint64_t n, std::uint64_t total, Sector& s) {
    s.fill(0);
    return n < total && read(n, std::span<std::uint8_t, kSectorSize>(s));
}

bool isGptHeader(const Sector& s) { return recognizeBootSector(s, 0, TableContext::Primary) == BootKind::GptHeader; }

// The bytes per sector a FAT, exFAT or NTFS boot sector gives; 0 when the
// sector is none of them or names a size the program does not read in.
std::uint32_t bootSectorBytes(const Sector& s) {
    const BootKind kind = recognizeBootSignature(s);
    if (!isFileSystem(kind) || !hasBootSignature(s)) return 0;
    std::uint32_t bytes = 0;
    if (kind == BootKind::exFAT) {
        const std::uint8_t shift = le8(s.data(), 0x6C);  // BytesPerSectorShift
        bytes = shift < 32 ? std::uint32_t{1} << shift : 0;
    } else {
        bytes = le16(s.data(), 0x0B);  // BPB bytes per sector
    }
    return isSupportedSectorSize(bytes) ? bytes : 0;
}

// The logical partitions that the extended chain, read in sectors of
// `bytes`, leads to and whose boot sectors say `bytes` per sector.
int logicalVotes(const SectorRead& read, std::uint64_t totalUnits, std::uint32_t bytes) {
    int votes = 0;
    Sector s{};
    for (const ListedPartition& p : listPartitions(read, totalUnits, kPartitionsPerDisk, bytes))
        if (p.origin == PartitionOrigin::Logical && readUnit(read, p.startSector, totalUnits, s) &&
            bootSectorBytes(s) == bytes)
            ++votes;
    return votes;
}

}  // namespace

std::uint32_t detectSectorSize(const SectorRead& read, std::uint64_t totalUnits) {
    Sector s{};
    if (!readUnit(read, 0, totalUnits, s)) return kSectorSize;
    const Sector first = s;

    if (!(readUnit(read, 1, totalUnits, s) && isGptHeader(s)) &&
        readUnit(read, kUnitsPerLargeSector, totalUnits, s) && isGptHeader(s))
        return kLargeSectorSize;

    if (const std::uint32_t bytes = bootSectorBytes(first)) return bytes;
    if (!hasBootSignature(first)) return kSectorSize;

    int large = 0, small = 0;
    bool extended = false;
    for (const MbrEntry& e : parseMbrEntries(first)) {
        if (e.type == 0 || e.start == 0) continue;
        if (isExtendedType(e.type)) {
            extended = true;
            continue;
        }
        if (readUnit(read, e.start, totalUnits, s) && bootSectorBytes(s) == kSectorSize) ++small;
        if (readUnit(read, std::uint64_t{e.start} * kUnitsPerLargeSector, totalUnits, s) &&
            bootSectorBytes(s) == kLargeSectorSize)
            ++large;
    }
    // The logical partitions vote too: the chain of extended boot records
    // read as the table of each sector size, each partition it leads to
    // counting for the size its boot sector says when that is the size the
    // chain was read in.
    if (extended) {
        small += logicalVotes(read, totalUnits, kSectorSize);
        large += logicalVotes(read, totalUnits, kLargeSectorSize);
    }
    return large > small ? kLargeSectorSize : kSectorSize;
}

}  // namespace salvage::storage
