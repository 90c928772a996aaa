#include "fs/fat/fat_system_params.h"

namespace salvage::fs {

namespace {

std::uint32_t cell32(std::uint64_t value, std::uint32_t fallback) {
    if (value == 0) return fallback;
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

}  // namespace

FatGeometry fileSystemGeometry(const FatSystemRow& row, const FatGeometry& working) {
    FatGeometry p;
    p.Cluster0Start = row.Cluster0Start;
    p.SPF = cell32(row.SPF, working.SPF);
    p.SPC = cell32(row.SPC, working.SPC);
    p.RootSectors = cell32(row.RootSectors, working.RootSectors);
    p.RootStart = row.RootStart ? row.RootStart : working.RootStart;
    p.ReserveSectors = cell32(row.ReserveSectors, working.ReserveSectors);
    p.firstFAT = row.firstFAT ? row.firstFAT : working.firstFAT;
    p.secondFAT = row.secondFAT ? row.secondFAT : working.secondFAT;
    const bool fat16 = row.PartType == FileSystemKind::Fat16;
    if (fat16 && p.RootSectors == 0) p.RootSectors = 32;
    if (p.RootStart == 0) {
        // FAT32 roots start at cluster 2 unless the boot sector says
        // otherwise; a FAT16 root area ends where the data area begins.
        const std::uint64_t dataStart = p.Cluster0Start + 2ull * p.SPC;
        p.RootStart = fat16 ? (dataStart > p.RootSectors ? dataStart - p.RootSectors : 0) : 2;
    }
    return p;
}

PartitionParams fileSystemParams(const FatSystemRow& row, const PartitionParams& working) {
    return fileSystemGeometry(row, FatGeometry::from(working)).params();
}

ScanTarget fileSystemTarget(const ScanTarget& scan, const FatSystemRow& row,
                                const PartitionParams& working) {
    ScanTarget t = scan;
    t.fileSystem = row.PartType == FileSystemKind::Unknown ? scan.fileSystem : row.PartType;
    t.targetParams = fileSystemParams(row, working);
    if (row.TotalSectors > row.Cluster0Start) {
        t.partitionStart = row.Sector ? row.Sector : row.Cluster0Start;
        t.partitionEnd = row.TotalSectors;
    }
    return t;
}

}  // namespace salvage::fs
