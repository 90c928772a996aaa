#pragma once
// Finding an exFAT volume's structures when its boot sector is unusable:
// the backup boot sector (12 sectors into the volume), a boot sector further
// on (a whole disk or a range that starts before the volume), the root directory
// (the one directory that starts with the allocation-bitmap and up-case
// table entries) and the FAT (its first cells hold the media value and an
// end of chain).

#include <cstdint>
#include <optional>

#include "common/scan_progress.h"
#include "fs/exfat/exfat_geometry.h"
#include "fs/volume_reader.h"

namespace salvage::fs::exfat {

constexpr std::uint64_t kBackupBootOffset = 12;  // volume sectors from the volume start

// The geometry of an exFAT boot sector, or nullopt when the sector is not
// one the reader can use ("EXFAT", 0x55 0xAA, sectors of 512 to 4096 bytes, a cluster of
// at most 32 MiB, a root cluster and a cluster heap). `volumeStartSector` is
// where the volume begins on the device.
std::optional<ExfatGeometry> geometryFromBootSector(const std::uint8_t* sector, std::uint64_t volumeStartSector);

// The backup boot sector of the volume that starts at `volumeStartSector`.
std::optional<ExfatGeometry> geometryFromBackupBootSector(const VolumeReader& volume, std::uint64_t volumeStartSector);

// The geometry of a boot sector met at `sectorNumber` by a sweep: the main
// boot sector of a volume starting there or the backup 12 sectors into one,
// whichever places a root directory (looksLikeRootDirectory) where the
// sector says; nullopt when neither does.
std::optional<ExfatGeometry> geometryAtBootSector(const VolumeReader& volume, const std::uint8_t* sector,
                                                  std::uint64_t sectorNumber);

// A root directory's first sector: after a volume label or a volume GUID
// entry, one or two allocation-bitmap entries (TexFAT keeps two) and then
// the up-case table entry, each with a first cluster and a length.
bool looksLikeRootDirectory(const std::uint8_t* sector);

// What a sweep of [first, end) meets first: a boot sector whose geometry
// places a root directory where it says (geometryAtBootSector), or else a
// root directory's first sector. A whole disk or a range that does not start
// with the volume finds its boot sector this way before its root, and the
// root's geometry need not be guessed. Stops on a stop request.
struct VolumeFinding {
    std::optional<ExfatGeometry> boot;
    std::optional<std::uint64_t> rootSector;
};
VolumeFinding findVolumeStructures(const VolumeReader& volume, std::uint64_t first, std::uint64_t end,
                                   ScanProgress* progress = nullptr);

// The first sector in [first, end) that begins a FAT: cell 0 holds the media
// value 0xFFFFFFF8, cell 1 0xFFFFFFFF, and the root directory's cell is in use.
std::optional<std::uint64_t> findExfatFat(const VolumeReader& volume, std::uint64_t first, std::uint64_t end,
                                          std::uint32_t rootCluster);

}  // namespace salvage::fs::exfat
