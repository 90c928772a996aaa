#include "fs/exfat/exfat_volume_locator.h"

#include <algorithm>
#include <array>
#include <vector>

#include "fs/boot_sector_fields.h"

namespace salvage::fs::exfat {
namespace {

constexpr std::uint32_t kSweepSectors = 512;  // 256 KB per read
constexpr std::size_t kEntry = 32;

bool hasSignature(const std::uint8_t* sector) { return sector[510] == 0x55 && sector[511] == 0xAA; }

// An allocation-bitmap or up-case entry that points somewhere.
bool pointsToData(const std::uint8_t* entry) { return le32(entry, 20) >= 2 && le64(entry, 24) != 0; }

}  // namespace

std::optional<ExfatGeometry> geometryFromBootSector(const std::uint8_t* sector, std::uint64_t volumeStartSector) {
    const ByteSpan bytes(sector, 512);
    if (!hasSignature(sector) || !hasExfatName(bytes)) return std::nullopt;
    const ExfatBootFields f = readExfatBootFields(bytes);
    if (f.bytesPerSectorShift != 9 || f.sectorsPerClusterShift > 16) return std::nullopt;
    const std::uint32_t spc = 1u << f.sectorsPerClusterShift;
    if (f.rootCluster < 2 || f.fatOffset == 0 || f.clusterHeapOffset <= f.fatOffset) return std::nullopt;
    if (f.fatOffset > 0xFFFFFFFFu / 512) return std::nullopt;
    ExfatGeometry g;
    g.volumeByteOffset = volumeStartSector * 512;
    g.fatByteOffset = f.fatOffset * 512;
    g.spf = f.fatLength;
    g.spc = spc;
    g.heapClusterOffset = f.clusterHeapOffset / spc;
    g.cluster0Start = f.clusterHeapOffset;
    g.rootCluster = f.rootCluster;
    return g;
}

std::optional<ExfatGeometry> geometryFromBackupBootSector(const VolumeReader& volume, std::uint64_t volumeStartSector) {
    std::array<std::uint8_t, 512> sector{};
    if (!volume.read(volumeStartSector + kBackupBootOffset, 1, sector.data())) return std::nullopt;
    return geometryFromBootSector(sector.data(), volumeStartSector);
}

bool looksLikeRootDirectory(const std::uint8_t* sector) {
    std::size_t i = 0;
    // Volume label (live or empty) and volume GUID may come first.
    while (i < 2 && (sector[i * kEntry] == 0x83 || sector[i * kEntry] == 0x03 || sector[i * kEntry] == 0xA0)) ++i;
    std::size_t bitmaps = 0;
    while (bitmaps < 2 && sector[i * kEntry] == 0x81) {
        if (!pointsToData(sector + i * kEntry)) return false;
        ++bitmaps;
        ++i;
    }
    return bitmaps > 0 && sector[i * kEntry] == 0x82 && pointsToData(sector + i * kEntry);
}

std::optional<std::uint64_t> findRootDirectorySector(const VolumeReader& volume, std::uint64_t first, std::uint64_t end,
                                                     ScanProgress* progress) {
    std::vector<std::uint8_t> buffer(std::size_t{kSweepSectors} * 512);
    for (std::uint64_t pos = first; pos < end; pos += kSweepSectors) {
        if (progress && progress->stopping()) return std::nullopt;
        if (progress) progress->currentSector.store(pos, std::memory_order_relaxed);
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kSweepSectors, end - pos));
        if (!volume.read(pos, count, buffer.data())) continue;
        for (std::uint32_t s = 0; s < count; ++s)
            if (looksLikeRootDirectory(buffer.data() + std::size_t{s} * 512)) return pos + s;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> findExfatFat(const VolumeReader& volume, std::uint64_t first, std::uint64_t end,
                                          std::uint32_t rootCluster) {
    std::vector<std::uint8_t> buffer(std::size_t{kSweepSectors} * 512);
    std::array<std::uint8_t, 512> cellSector{};
    for (std::uint64_t pos = first; pos < end; pos += kSweepSectors) {
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kSweepSectors, end - pos));
        if (!volume.read(pos, count, buffer.data())) continue;
        for (std::uint32_t s = 0; s < count; ++s) {
            const std::uint8_t* p = buffer.data() + std::size_t{s} * 512;
            if (le32(p, 0) != 0xFFFFFFF8u || le32(p, 4) != 0xFFFFFFFFu) continue;
            const std::uint64_t cellByte = std::uint64_t{rootCluster} * 4;
            const std::uint64_t cellAt = pos + s + cellByte / 512;
            if (!volume.read(cellAt, 1, cellSector.data())) continue;
            if (le32(cellSector.data(), cellByte % 512) != 0) return pos + s;
        }
    }
    return std::nullopt;
}

}  // namespace salvage::fs::exfat
