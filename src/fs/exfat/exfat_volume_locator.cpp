#include "fs/exfat/exfat_volume_locator.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/bytes.h"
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
    const ByteSpan bytes(sector, kSectorSize);
    if (!hasSignature(sector) || !hasExfatName(bytes)) return std::nullopt;
    const ExfatBootFields f = readExfatBootFields(bytes);
    // Sectors of 512 to 4096 bytes, clusters up to 32 MiB; counts are kept in
    // 512-byte units.
    if (f.bytesPerSectorShift < 9 || f.bytesPerSectorShift > 12) return std::nullopt;
    if (f.bytesPerSectorShift + f.sectorsPerClusterShift > 25) return std::nullopt;
    const std::uint32_t units = 1u << (f.bytesPerSectorShift - 9);
    const std::uint32_t clusterSectors = 1u << f.sectorsPerClusterShift;
    if (f.rootCluster < 2 || f.fatOffset == 0 || f.clusterHeapOffset <= f.fatOffset) return std::nullopt;
    if (f.fatOffset > 0xFFFFFFFFu / kSectorSize / units) return std::nullopt;
    if (f.fatLength > 0xFFFFFFFFu / units) return std::nullopt;
    ExfatGeometry g;
    g.partitionByteOffset = volumeStartSector * kSectorSize;
    g.fatByteOffset = std::uint64_t{f.fatOffset} * kSectorSize * units;
    g.SPF = f.fatLength * units;
    g.SPC = clusterSectors * units;
    g.heapClusterOffset = f.clusterHeapOffset / clusterSectors;
    g.Cluster0Start = std::uint64_t{f.clusterHeapOffset} * units;
    g.RootStart = f.rootCluster;
    return g;
}

std::optional<ExfatGeometry> geometryFromBackupBootSector(const VolumeReader& volume, std::uint64_t volumeStartSector) {
    // The backup region begins 12 sectors in: 12 units on 512-byte sectors,
    // 96 on 4096-byte ones. The sector found says which size it was made for.
    for (const std::uint64_t units : {std::uint64_t{1}, std::uint64_t{8}}) {
        std::array<std::uint8_t, kSectorSize> sector{};
        if (!volume.read(volumeStartSector + kBackupBootOffset * units, 1, sector.data())) continue;
        if (sector[108] != (units == 1 ? 9 : 12)) continue;
        if (auto geometry = geometryFromBootSector(sector.data(), volumeStartSector)) return geometry;
    }
    return std::nullopt;
}

std::optional<ExfatGeometry> geometryAtBootSector(const VolumeReader& volume, const std::uint8_t* sector,
                                                  std::uint64_t sectorNumber) {
    const std::uint64_t units = sector[108] == 12 ? 8 : 1;  // 4096-byte sectors keep the backup 96 units in
    for (const std::uint64_t back : {std::uint64_t{0}, kBackupBootOffset * units}) {
        if (back > sectorNumber) continue;
        const auto geometry = geometryFromBootSector(sector, sectorNumber - back);
        if (!geometry) return std::nullopt;
        std::array<std::uint8_t, kSectorSize> root{};
        if (volume.read(geometry->clusterSector(geometry->RootStart), 1, root.data()) &&
            looksLikeRootDirectory(root.data()))
            return geometry;
    }
    return std::nullopt;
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

VolumeFinding findVolumeStructures(const VolumeReader& volume, std::uint64_t first, std::uint64_t end,
                                   ScanProgress* progress) {
    std::vector<std::uint8_t> buffer(std::size_t{kSweepSectors} * kSectorSize);
    for (std::uint64_t pos = first; pos < end; pos += kSweepSectors) {
        if (progress && progress->stopping()) return {};
        if (progress) progress->currentSector.store(pos, std::memory_order_relaxed);
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kSweepSectors, end - pos));
        if (!volume.read(pos, count, buffer.data())) continue;
        for (std::uint32_t s = 0; s < count; ++s) {
            const std::uint8_t* sector = buffer.data() + std::size_t{s} * kSectorSize;
            if (sector[3] == 'E' && hasExfatName(ByteSpan(sector, kSectorSize)))
                if (auto geometry = geometryAtBootSector(volume, sector, pos + s)) return {geometry, std::nullopt};
            if (looksLikeRootDirectory(sector)) return {std::nullopt, pos + s};
        }
    }
    return {};
}

std::optional<std::uint64_t> findExfatFat(const VolumeReader& volume, std::uint64_t first, std::uint64_t end,
                                          std::uint32_t rootCluster) {
    std::vector<std::uint8_t> buffer(std::size_t{kSweepSectors} * kSectorSize);
    std::array<std::uint8_t, kSectorSize> cellSector{};
    for (std::uint64_t pos = first; pos < end; pos += kSweepSectors) {
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kSweepSectors, end - pos));
        if (!volume.read(pos, count, buffer.data())) continue;
        for (std::uint32_t s = 0; s < count; ++s) {
            const std::uint8_t* p = buffer.data() + std::size_t{s} * kSectorSize;
            if (le32(p, 0) != 0xFFFFFFF8u || le32(p, 4) != 0xFFFFFFFFu) continue;
            const std::uint64_t cellByte = std::uint64_t{rootCluster} * 4;
            const std::uint64_t cellAt = pos + s + cellByte / kSectorSize;
            if (!volume.read(cellAt, 1, cellSector.data())) continue;
            if (le32(cellSector.data(), cellByte % kSectorSize) != 0) return pos + s;
        }
    }
    return std::nullopt;
}

}  // namespace salvage::fs::exfat
