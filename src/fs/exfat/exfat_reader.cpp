#include "fs/exfat/exfat_reader.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "fs/exfat/exfat_entry.h"
#include "fs/fat/fat_datetime.h"

namespace salvage::fs::exfat {
namespace {

// An exFAT directory holds at most 256 MiB of entries.
constexpr std::uint64_t kMaxDirectoryBytes = 256ull << 20;
constexpr std::uint8_t kNoFatChain = 0x02;  // stream extension general flag

std::uint16_t timeOfDayNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<std::uint16_t>(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec);
}

}  // namespace

ExfatGeometry ExfatGeometry::from(const ScanTarget& target, bool bootSectorUnusable) {
    const PartitionParams& p = target.targetParams;
    ExfatGeometry g;
    g.volumeByteOffset = p.partitionByteOffset != 0 ? p.partitionByteOffset : target.firstSector * 512;
    g.fatByteOffset = p.fatByteOffset;
    g.spc = p.SPC;
    g.heapClusterOffset = p.heapClusterOffset;
    g.cluster0Start = p.Cluster0Start;
    g.rootCluster = p.RootStart;
    g.bootSectorUnusable = bootSectorUnusable;
    return g;
}

std::uint64_t ExfatGeometry::exfatClusterLocation(std::uint32_t cluster) const {
    if (bootSectorUnusable) return cluster0Start + std::uint64_t{cluster} * spc;
    return (std::uint64_t{cluster} + heapClusterOffset - 2) * clusterBytes();
}

std::uint64_t ExfatGeometry::clusterSector(std::uint32_t cluster) const {
    if (bootSectorUnusable) return exfatClusterLocation(cluster);
    return volumeByteOffset / 512 + exfatClusterLocation(cluster) / 512;
}

std::uint32_t ExfatGeometry::exfatCluster(std::uint64_t byteOffset) const {
    if (clusterBytes() == 0) return 0;
    const std::uint64_t whole = (byteOffset + clusterBytes() - 1) / clusterBytes();
    return static_cast<std::uint32_t>(whole - heapClusterOffset + 2);
}

std::optional<RecoveredGeometry> recoverRootGeometry(std::uint64_t bitmapLength, std::uint32_t upcaseCluster,
                                                      std::uint64_t upcaseLength, std::uint64_t partitionSectors,
                                                      std::uint64_t currentSector) {
    const std::uint64_t clusters = 8 * bitmapLength;
    if (clusters == 0) return std::nullopt;
    std::uint64_t spc = std::max<std::uint64_t>(partitionSectors / clusters, 1);
    if (spc < 128) {
        std::uint64_t power = 1;
        while (power < spc) power *= 2;
        spc = power;
    }
    if (spc > 0xFFFFFFFFu) return std::nullopt;
    RecoveredGeometry g;
    g.spc = static_cast<std::uint32_t>(spc);
    const std::uint64_t upcaseSectors = upcaseLength / 512;
    const std::uint64_t upcaseClusters = (upcaseSectors + spc - 1) / spc;
    g.rootCluster = static_cast<std::uint32_t>(upcaseCluster + (upcaseSectors > spc ? upcaseClusters : 1));
    const std::uint64_t rootOffset = spc * g.rootCluster;
    if (rootOffset > currentSector) return std::nullopt;
    g.cluster0Start = currentSector - rootOffset;
    g.heapClusterOffset = static_cast<std::uint32_t>((g.cluster0Start + spc - 1) / spc);
    return g;
}

ExfatReader::ExfatReader(const VolumeReader& volume, ExfatGeometry geometry, RecordSink& sink, ScanProgress* progress)
    : volume_(volume), geometry_(geometry), sink_(sink), progress_(progress) {}

std::optional<std::uint32_t> ExfatReader::readExfatFatCell(std::uint32_t cluster) const {
    const std::uint64_t byte = geometry_.volumeByteOffset + geometry_.fatByteOffset + std::uint64_t{cluster} * 4;
    std::array<std::uint8_t, 512> sector{};
    if (!volume_.read(byte / 512, 1, sector.data())) return std::nullopt;
    const std::uint32_t cell = le32(sector.data(), byte % 512);
    if (cell == 0 || cell == 0x0FFFFFFF || cell == 0xFFFFFFF7 || cell == 0xFFFFFFFF || cell < 2) return std::nullopt;
    return cell;
}

void ExfatReader::readExfatDirectory(std::uint32_t cluster, std::uint64_t parent, std::uint32_t contiguousClusters) {
    // Parent 0 is the root; so is the root directory's own cluster (4 on a
    // volume made by the usual formatters, the value taken when the root's
    // cluster is not known). Another directory at cluster 4 keeps its number.
    const std::uint64_t rootCluster = geometry_.rootCluster != 0 ? geometry_.rootCluster : 4;
    if (parent == 0 || parent == rootCluster) parent = kRootParent;
    const std::uint64_t clusterBytes = geometry_.clusterBytes();
    if (clusterBytes == 0 || clusterBytes > kMaxDirectoryBytes) return;
    std::uint64_t maxClusters = kMaxDirectoryBytes / clusterBytes + 1;
    if (contiguousClusters > 0) maxClusters = std::min<std::uint64_t>(maxClusters, contiguousClusters);

    EntrySetAssembler assembler;
    std::vector<std::uint8_t> buffer(clusterBytes);
    std::uint32_t current = cluster;
    for (std::uint64_t n = 0; n < maxClusters && current >= 2; ++n) {
        if (progress_ && progress_->stopping()) return;
        const std::uint64_t sector = geometry_.clusterSector(current);
        if (progress_) progress_->currentSector = sector;
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
        if (volume_.read(sector, geometry_.spc, buffer.data())) {
            for (std::size_t off = 0; off + kEntrySize <= buffer.size(); off += kEntrySize) {
                const Entry entry = decodeEntry(ByteSpan(buffer.data() + off, kEntrySize));
                if (entry.kind == EntryKind::End || entry.kind == EntryKind::Unknown) return;
                auto set = assembler.feed(entry);
                if (!set) continue;
                const std::uint64_t dataSector = set->firstCluster >= 2 ? geometry_.clusterSector(set->firstCluster) : 0;
                if (set->directory) {
                    ++folders_;
                    if (progress_) progress_->folderCount.fetch_add(1, std::memory_order_relaxed);
                    results::DirRecord dir;
                    dir.Name = set->name;
                    dir.Sector = dataSector;
                    dir.self = set->firstCluster;
                    dir.parent = parent;
                    dir.date = set->date;
                    dir.time = set->time;
                    dir.Deleted = set->deleted;
                    sink_.addDirRecord(std::move(dir));
                    if (set->firstCluster >= 2 && known_.insert(set->firstCluster).second) {
                        TraversalRow row{set->firstCluster, static_cast<std::uint32_t>(parent),
                                         static_cast<std::uint8_t>(set->deleted ? 0x05 : 0x85), set->name, 0};
                        if ((set->generalFlags & kNoFatChain) != 0)
                            row.contiguousClusters = static_cast<std::uint32_t>(
                                std::min<std::uint64_t>((set->dataLength + clusterBytes - 1) / clusterBytes,
                                                        kMaxDirectoryBytes / clusterBytes + 1));
                        traversal_.push_back(std::move(row));
                    }
                } else if (dataSector != 0) {
                    ++files_;
                    if (progress_) progress_->fileCount.fetch_add(1, std::memory_order_relaxed);
                    results::EntryRecord file;
                    file.name = set->name;
                    file.parent = parent;
                    file.sector = dataSector;
                    file.size = set->dataLength;
                    file.dateTime = formatFatDate(set->date) + formatFatTime(set->time);
                    file.date = std::to_string(set->date);
                    file.time = std::to_string(set->time);
                    file.deleted = set->deleted;
                    file.noFatChain = (set->generalFlags & kNoFatChain) != 0;
                    sink_.addEntryRecord(std::move(file));
                }
            }
        } else {
            assembler.reset();  // an unreadable cluster breaks any set running across it
        }
        if (contiguousClusters > 0) {
            ++current;
        } else {
            const auto next = readExfatFatCell(current);
            if (!next) return;
            current = *next;
        }
    }
}

ExfatScanResult scanExfatBasic(const VolumeReader& volume, const ScanTarget& target, RecordSink& sink,
                               ScanProgress& progress) {
    results::DirRecord misc;
    misc.Name = results::kMiscellaneousName;
    misc.self = results::kMiscellaneousSelf;
    misc.parent = 0;
    misc.time = timeOfDayNow();
    sink.addDirRecord(std::move(misc));

    ExfatReader reader(volume, ExfatGeometry::from(target), sink, &progress);
    reader.readExfatDirectory(reader.geometry().rootCluster, 0);
    for (std::size_t i = 0; i < reader.traversal().size(); ++i) {
        if (progress.stopping()) break;
        const TraversalRow row = reader.traversal()[i];
        if (row.firstCluster == 0 || row.firstCluster == reader.geometry().rootCluster) continue;
        reader.readExfatDirectory(row.firstCluster, row.firstCluster, row.contiguousClusters);
    }
    return {reader.folders(), reader.files()};
}

}  // namespace salvage::fs::exfat
