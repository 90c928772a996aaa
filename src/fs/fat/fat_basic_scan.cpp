#include "fs/fat/fat_basic_scan.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

#include "common/bytes.h"
#include "common/file_system_kind.h"
#include "fs/fat/directory_trail.h"
#include "fs/fat/fat_entry.h"
#include "fs/fat/fat_sector_source.h"

namespace salvage::fs {

namespace {

constexpr std::uint32_t kSweepSectors = 2048;  // 1 MiB per read

// The folder entries of the root directory, before the sweep.
void listRootFolders(const VolumeReader& volume, const ScanTarget& t, const PartitionParams& p, RecordSink& sink,
                     const KnownFolderTest& knownFolder) {
    readRootDirectory(volume, t.fileSystem, p, t.byteLimit, true, knownFolder, [&sink](results::RootEntryRecord r) {
        sink.addRootName(std::move(r));
        return true;
    });
}

void recordDirectoryCluster(RecordSink& sink, ScanProgress& progress, const std::uint8_t* sector,
                            std::uint64_t sectorNumber, std::uint32_t cluster) {
    const std::uint64_t count = progress.folderCount.fetch_add(1, std::memory_order_relaxed) + 1;
    results::DirRecord r;
    r.Name = fmt::format("DIR{}", count);
    if (auto root = sink.takeRootName(cluster)) {
        r.Name = root->Name;
        r.Deleted = root->Deleted;
    }
    r.Sector = sectorNumber;
    r.self = cluster;
    r.parent = (std::uint32_t{le16(sector, 52)} << 16) | le16(sector, 58);
    r.date = le16(sector, 24);
    r.time = le16(sector, 22);
    sink.addDirRecord(std::move(r));
}

}  // namespace

std::uint64_t countDirectoryFiles(const std::uint8_t* sectors, std::uint64_t sectorCount, std::uint64_t firstSector,
                                  std::uint64_t byteLimit) {
    EntryFilter filter;
    filter.filesOnly = true;
    filter.byteLimit = byteLimit;
    std::uint64_t files = 0;
    for (std::uint64_t s = 0; s < sectorCount; ++s) {
        const SectorSpan sector(sectors + s * kSectorSize, kSectorSize);
        for (unsigned i = 0; i < kFatEntriesPerSector; ++i) {
            const DecodedEntry decoded = decodeFatEntry(sector, i, firstSector + s, filter);
            if (decoded.endOfDirectory) return files;
            if (decoded.entry) ++files;
        }
    }
    return files;
}

bool isDirectoryCluster(const std::uint8_t* s, std::uint32_t cluster) {
    if (s[0] != '.' || s[1] != ' ' || s[32] != '.' || s[33] != '.' || s[34] != ' ') return false;
    const std::uint32_t self = (std::uint32_t{le16(s, 20)} << 16) | le16(s, 26);
    return self == cluster;
}

void readRootDirectory(const VolumeReader& volume, FileSystemKind fileSystem, const PartitionParams& p,
                       std::uint64_t byteLimit, bool foldersOnly, const KnownFolderTest& knownFolder,
                       const RootEntryFound& found) {
    DeviceFatSectorSource source(volume, byteLimit);
    EntryFilter filter;
    filter.foldersOnly = foldersOnly;
    filter.byteLimit = byteLimit;
    // Long names are read back along the root's own chain.
    DirectorySectorTrail trail(source);
    const SectorFetch fetch = trail.fetch();

    std::array<std::uint8_t, kSectorSize> sector{};
    bool more = true;
    auto listSector = [&](std::uint64_t number) -> bool {  // false at the end of the directory
        trail.enter(number);
        if (!source.read(number, 1, sector.data())) return true;
        for (unsigned i = 0; i < kFatEntriesPerSector; ++i) {
            auto decoded = decodeFatEntry(SectorSpan(sector), i, number, filter, fetch);
            if (decoded.endOfDirectory) return false;
            if (!decoded.entry || decoded.entry->displayName.empty()) continue;
            results::RootEntryRecord r;
            r.Self = decoded.entry->firstCluster;
            r.Name = decoded.entry->displayName;
            r.date = decoded.entry->date;
            r.time = decoded.entry->time;
            r.Sector = number;
            r.Deleted = decoded.entry->deleted;
            if (!found(std::move(r))) return more = false;
        }
        return true;
    };

    if (fileSystem == FileSystemKind::Fat16) {
        for (std::uint32_t s = 0; s < p.RootSectors; ++s)
            if (!listSector(std::uint64_t{p.RootStart} + s)) return;
        return;
    }
    if (p.RootStart > 0xFFFFFFFFull) return;
    const auto chain =
        getFatChain(static_cast<std::uint32_t>(p.RootStart), fileSystem, p.SPF, p.firstFAT, source, knownFolder);
    for (std::uint32_t cluster : chain) {
        const std::uint64_t first = p.Cluster0Start + std::uint64_t{cluster} * p.SPC;
        for (std::uint32_t s = 0; s < p.SPC && more; ++s)
            if (!listSector(first + s)) return;
    }
}

// Examines the first sector of every cluster in place in one buffer that
// 1 MiB reads fill.
FatScanResult scanFatBasic(const VolumeReader& volume, const ScanTarget& t, const PartitionParams& p, RecordSink& sink,
                           ScanProgress& progress, const KnownFolderTest& knownFolder) {
    FatScanResult result;
    if (p.SPC == 0) return result;
    const std::uint64_t dataStart = p.Cluster0Start + 2ull * p.SPC;
    const std::uint64_t end = t.endSector;
    progress.firstSector = dataStart;
    progress.lastSector = end;
    progress.setStatus(ScanStage::SweepingSectors, end);

    std::vector<std::uint8_t> buffer(std::size_t{kSweepSectors} * kSectorSize);
    std::array<std::uint8_t, kSectorSize> single{};
    bool rootListed = false;
    auto listRootOnce = [&] {
        if (rootListed) return;
        rootListed = true;
        listRootFolders(volume, t, p, sink, knownFolder);
    };
    std::uint64_t pos = dataStart;
    while (pos < end) {
        if (progress.stopping()) break;
        // Reads end on 1 MiB boundaries of the device, so each one covers
        // whole pages of the page cache.
        const std::uint64_t next = std::min(end, (pos / kSweepSectors + 1) * kSweepSectors);
        const auto count = static_cast<std::uint32_t>(next - pos);
        progress.currentSector.store(pos, std::memory_order_relaxed);
        if (t.byteLimit && pos * kSectorSize >= t.byteLimit) break;
        const storage::ReadResult got = volume.readCounted(pos, count, buffer.data());
        if (got.ok()) {
            // Sectors past the end of the device read as zeros, never as
            // what the previous read left in the buffer.
            const auto wanted = static_cast<std::size_t>(count * kSectorSize);
            std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(std::min(got.bytes, wanted)),
                      buffer.begin() + static_cast<std::ptrdiff_t>(wanted), std::uint8_t{0});
            listRootOnce();
        }
        // First cluster boundary inside this read.
        const std::uint64_t into = (pos - dataStart) % p.SPC;
        for (std::uint64_t s = into ? p.SPC - into : 0; s < count; s += p.SPC) {
            const std::uint8_t* sector = buffer.data() + s * kSectorSize;
            if (got.failed()) {
                // After a failed block read each cluster is read alone, so a
                // bad sector loses its own cluster only.
                if (!volume.read(pos + s, 1, single.data())) continue;
                listRootOnce();
                sector = single.data();
            }
            if (sector[0] != '.' || sector[1] != ' ') continue;  // cheap first test
            const std::uint64_t cluster64 = 2 + (pos + s - dataStart) / p.SPC;
            if (cluster64 > 0xFFFFFFFFull) break;
            const auto cluster = static_cast<std::uint32_t>(cluster64);
            if (!isDirectoryCluster(sector, cluster)) continue;
            recordDirectoryCluster(sink, progress, sector, pos + s, cluster);
            const std::uint64_t held = got.failed() ? 1 : std::min<std::uint64_t>(p.SPC, count - s);
            progress.fileCount.fetch_add(
                countDirectoryFiles(sector, held, pos + s, t.byteLimit ? t.byteLimit : UINT64_MAX),
                std::memory_order_relaxed);
        }
        pos = next;
    }
    if (pos < end && progress.stopping()) {
        // Stopped: the root's folders are known all the same, and the
        // clusters from the first one not examined on were not looked at.
        listRootOnce();
        result.firstUnsweptCluster = 2 + (pos - dataStart + p.SPC - 1) / p.SPC;
    }
    progress.currentSector.store(end, std::memory_order_relaxed);
    return result;
}

}  // namespace salvage::fs
