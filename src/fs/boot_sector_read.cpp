#include "fs/boot_sector_read.h"

namespace salvage::fs {

bool readOne(ParamsJob& job, std::uint64_t sector, Sector& out) {
    out.fill(0);
    return job.reader.readSectors(1, job.target.devicePath, sector, out.data(), job.shared);
}

bool readBoot(ParamsJob& job, std::uint64_t sector, Sector& out) {
    return readOne(job, sector, out) && hasBootSignature(out);
}

bool readBootOrBackup(ParamsJob& job, std::uint64_t first, Sector& out) {
    return readBoot(job, first, out) || readBoot(job, first + 6, out) || readBoot(job, first + 48, out);
}

std::uint64_t bootSearchStart(const ScanTarget& t, bool exfatNamed) {
    return t.selectionKind != DriveItemKind::Recognised && exfatNamed ? t.partitionStart : t.firstSector;
}

}  // namespace salvage::fs
