/*
 * Judges a single 512-byte sector by its bytes alone, reading nothing else and keeping nothing
 * between calls. For a boot sector, the header fields are scaled to 512-byte units and laid end to
 * end from the sector's own position: reserved area, two FATs, root area, data. For a directory
 * sector without dot entries, attribute bytes and a few fixed fields decide, and the index that
 * comes out can be handed to entryCluster.
 */
#include "fs/fat/deep_sector_tests.h"

#include "common/bytes.h"
#include "fs/boot_sector_fields.h"

namespace salvage::fs {

namespace {

constexpr std::uint8_t kLongName = 0x0F;
constexpr std::uint8_t kArchive = 0x20;

// Entry k must stay below 16, the number of 32-byte entries in a sector.
std::uint8_t attr(SectorBytes b, unsigned k) { return b[32 * k + 11]; }
bool nameOrArchive(std::uint8_t a) { return a == kLongName || a == kArchive; }
bool anyOfNextFour(SectorBytes b) {
    for (unsigned k = 1; k <= 4; ++k)
        if (nameOrArchive(attr(b, k))) return true;
    return false;
}

// The total sector count: the 16-bit field when set, else the 32-bit one.
std::uint64_t totalSectors(SectorBytes b) {
    const std::uint16_t small = le16(b.data(), 19);
    return small ? small : le32(b.data(), 32);
}

}  // namespace

std::optional<FatSystemRow> bootSectorRow(SectorBytes b, std::uint64_t s) {
    if (b[510] != 0x55 || b[511] != 0xAA) return std::nullopt;
    // Only the digits of the type label are compared; FAT32 is tried first and wins if both match.
    const bool fat32 = b[85] == '3' && b[86] == '2';
    const bool fat16 = !fat32 && b[57] == '1' && b[58] == '6';
    if (!fat32 && !fat16) return std::nullopt;
    const std::uint8_t* p = b.data();
    // The fields count the volume's sectors; the row counts 512-byte units.
    const std::uint16_t bytesPerSector = le16(p, 11);
    const std::uint32_t units = sectorUnitsOf(bytesPerSector);
    FatSystemRow r;
    r.Sector = s;
    r.SPC = std::uint32_t{p[13]} * units;
    r.ReserveSectors = le16(p, 14) * units;
    if (fat32) {
        r.SPF = std::uint64_t{le32(p, 36)} * units;
        r.RootSectors = 0;
        // On FAT32 this is a cluster number, on FAT16 below an absolute sector.
        r.RootStart = le32(p, 44);
        r.PartType = FileSystemKind::Fat32;
    } else {
        r.SPF = le16(p, 22) * units;
        // 32-byte entries; the root fills whole sectors of the volume.
        const std::uint32_t entries = le16(p, 17);
        // With 2048-byte sectors and 4 units each, 512 entries take 16384 bytes, 8 sectors, so 32
        // units.
        r.RootSectors = units == 1 ? entries / 16 : (entries * 32 + bytesPerSector - 1) / bytesPerSector * units;
        r.RootStart = s + r.ReserveSectors + 2 * r.SPF;
        r.PartType = FileSystemKind::Fat16;
    }
    // Cluster 0 would lie two clusters before the data area.
    const std::uint64_t dataStart = s + r.ReserveSectors + r.RootSectors + 2 * r.SPF;
    // The subtraction below is unsigned and would wrap to a huge sector.
    if (r.SPC == 0 || dataStart < 2 * r.SPC) return std::nullopt;
    r.Cluster0Start = dataStart - 2 * r.SPC;
    r.firstFAT = s + r.ReserveSectors;
    r.secondFAT = r.firstFAT + r.SPF;
    // This is the sector where the volume ends on the disk, not its length.
    r.TotalSectors = s + totalSectors(b) * units;
    return r;
}

bool isDotDirectory(SectorBytes b) { return isDotDirectorySector(b.data()); }

std::uint32_t entryCluster(SectorBytes b, unsigned index) {
    return entryFirstCluster(b.data(), std::size_t{index} * 32);
}

// The first entry must be a long-name part or an archive file, even when the deleted marks then
// decide.
std::optional<unsigned> orphanEntry(SectorBytes b) {
    const std::uint8_t first = attr(b, 0);
    if (!nameOrArchive(first)) return std::nullopt;
    const bool longNames = first == kLongName;
    bool candidate = true;
    if (longNames) {
        // A long-name part keeps its cluster field at zero.
        candidate = b[26] == 0 && b[27] == 0 && anyOfNextFour(b);
    } else {
        candidate = b[13] >= 1 && b[13] <= 199 && b[12] == 0 && b[44] == 0 && b[76] == 0 && anyOfNextFour(b);
    }
    candidate = candidate && b[12] == 0;
    for (unsigned k = 0; candidate && k < 6; ++k)
        if (b[32 * k] == 0) candidate = false;  // an end-of-directory mark
    // Three deleted entries in a row make a directory sector all the same.
    if (!candidate && !(b[0] == 0xE5 && b[32] == 0xE5 && b[64] == 0xE5)) return std::nullopt;
    if (!longNames) return 0u;
    // With long-name parts in entries 0 and 1 and a file in 2, the answer is 2; a sector of
    // nothing but parts gives none.
    for (unsigned k = 0; k < 16; ++k)
        if (attr(b, k) != kLongName) return k;
    return std::nullopt;
}

}  // namespace salvage::fs
