#include "fs/exfat/exfat_reader.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "common/bytes.h"
#include "fs/exfat/exfat_volume_locator.h"
#include "fs/fat/fat_datetime.h"
#include "fs/time_fields.h"

namespace salvage::fs::exfat {
namespace {

// An exFAT directory holds at most 256 MiB of entries.
constexpr std::uint64_t kMaxDirectorySectors = (256ull << 20) / kSectorSize;
constexpr std::uint8_t kNoFatChain = 0x02;  // stream extension general flag
constexpr std::size_t kEntriesPerSector = kSectorSize / kEntrySize;
// An up-case table holds at most 65536 16-bit values.
constexpr std::uint64_t kMaxUpcaseBytes = 128 * 1024;
constexpr std::uint32_t kMaxClusterSectors = 65536;
// Sectors of entries counted from a file's stream to estimate a cluster.
constexpr std::uint64_t kMaxEntrySectors = 2048;
constexpr std::uint32_t kFatReadSectors = 64;

std::uint16_t timeOfDayNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<std::uint16_t>(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec);
}

bool endsDirectory(const Entry& e) { return e.kind == EntryKind::End || e.kind == EntryKind::Unknown; }

}  // namespace

ExfatReader::ExfatReader(const VolumeReader& volume, ExfatGeometry geometry, RecordSink& sink, ScanProgress* progress)
    : volume_(volume),
      geometry_(geometry),
      sink_(sink),
      progress_(progress),
      bootSectorUnusable_(geometry.bootSectorUnusable) {}

std::optional<std::uint32_t> ExfatReader::readExfatFatCell(std::uint32_t cluster) const {
    if (!geometry_.fatKnown()) return std::nullopt;
    const std::uint64_t byte = geometry_.partitionByteOffset + geometry_.fatByteOffset + std::uint64_t{cluster} * 4;
    std::array<std::uint8_t, kSectorSize> sector{};
    if (!volume_.read(byte / kSectorSize, 1, sector.data())) return std::nullopt;
    const std::uint32_t cell = le32(sector.data(), byte % kSectorSize);
    if (cell == 0 || cell == 0x0FFFFFFF || cell == 0xFFFFFFF7 || cell == 0xFFFFFFFF || cell < 2) return std::nullopt;
    return cell;
}

std::optional<std::uint32_t> ExfatReader::findNextUsedFatCell() const {
    if (!geometry_.fatKnown() || geometry_.SPF == 0) return std::nullopt;
    const std::uint64_t fatStart = geometry_.partitionByteOffset + geometry_.fatByteOffset;
    // The FAT length comes from the boot sector; past the device's end there
    // is no cell to find, so the search ends there.
    const std::uint64_t deviceBytes = volume_.device() ? volume_.device()->size() : 0;
    if (fatStart >= deviceBytes) return std::nullopt;
    const std::uint64_t cells =
        std::min<std::uint64_t>(std::uint64_t{geometry_.SPF} * (kSectorSize / 4), (deviceBytes - fatStart) / 4);
    std::vector<std::uint8_t> buffer(std::size_t{kFatReadSectors} * kSectorSize);
    std::uint64_t loadedFrom = 0;
    std::uint64_t loadedCount = 0;  // sectors in the buffer
    for (std::uint64_t cell = firstSetCluster_ & ~std::uint64_t{3}; cell < cells; ++cell) {
        const std::uint64_t byte = fatStart + cell * 4;
        const std::uint64_t sector = byte / kSectorSize;
        if (loadedCount == 0 || sector < loadedFrom || sector >= loadedFrom + loadedCount) {
            const std::uint64_t fatSectorsLeft = geometry_.SPF - (sector - fatStart / kSectorSize);
            const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kFatReadSectors, fatSectorsLeft));
            if (count == 0 || !volume_.read(sector, count, buffer.data())) return std::nullopt;
            loadedFrom = sector;
            loadedCount = count;
        }
        const std::uint32_t value = le32(buffer.data(), (sector - loadedFrom) * kSectorSize + byte % kSectorSize);
        if (value == 0) continue;
        // Free-marked bad clusters, ends of chains and the media cells end the search.
        if (value == 0xFFFFFFF7 || value == 0xFFFFFFFF || value == 0x0FFFFFFF || value < 2 || value > 0xFFFFFFF6)
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

const std::uint8_t* ExfatReader::heldAt(std::uint64_t first, std::uint32_t count) const {
    const std::uint64_t heldSectors = held_.size() / kSectorSize;
    if (count == 0 || first < heldFirst_ || first - heldFirst_ > heldSectors ||
        count > heldSectors - (first - heldFirst_))
        return nullptr;
    return held_.data() + (first - heldFirst_) * kSectorSize;
}

std::uint32_t ExfatReader::exfatCluster(std::uint64_t byteOffset) const {
    if (bootSectorUnusable_) return lastSetCluster_ + 1;
    return geometry_.exfatCluster(byteOffset);
}

std::uint64_t ExfatReader::rootMapped(std::uint64_t parent) const {
    // Parent 0 is the root; so is the root directory's own cluster (4 on a
    // volume made by the usual formatters, the value taken when the root's
    // cluster is not known). Another directory at cluster 4 keeps its number.
    const std::uint64_t rootCluster = geometry_.RootStart >= 2 ? geometry_.RootStart : 4;
    return parent == 0 || parent == rootCluster ? kRootParent : parent;
}

void ExfatReader::readDirectoryAtCluster(std::uint32_t cluster, std::uint64_t parent,
                                         std::uint32_t contiguousClusters) {
    if (cluster < 2 || geometry_.SPC == 0) return;
    readExfatDirectory(geometry_.clusterSector(cluster), cluster, parent, false, contiguousClusters);
}

std::uint64_t ExfatReader::readExfatDirectory(std::uint64_t startSector, std::uint32_t cluster, std::uint64_t parent,
                                              bool deepSearch, std::uint32_t contiguousClusters) {
    parent = rootMapped(parent);
    firstSetCluster_ = 0;
    firstSetRecorded_ = false;
    bool firstStreamSeen = false;
    EntrySetAssembler assembler;
    std::vector<std::uint8_t> buffer;
    std::uint64_t sector = startSector;
    std::uint64_t through = 0;  // sectors the read went through
    std::uint32_t clustersLeft = contiguousClusters;
    auto result = [&through] { return through > 0 ? through - 1 : 0; };
    lastReadTail_ = {};

    while (through < kMaxDirectorySectors) {
        if (progress_ && progress_->stopping()) break;
        // The rest of the current cluster; one sector while the cluster size is not known.
        std::uint64_t runEnd = sector + std::max<std::uint32_t>(geometry_.SPC, 1);
        if (geometry_.SPC != 0 && cluster >= 2) {
            const std::uint64_t first = geometry_.clusterSector(cluster);
            if (sector >= first && sector < first + geometry_.SPC) runEnd = first + geometry_.SPC;
        }
        const auto count = static_cast<std::uint32_t>(runEnd - sector);
        if (progress_) progress_->currentSector = sector;
        bool geometryChanged = false;
        std::uint32_t done = 0;  // sectors of this run gone through
        // A sector that cannot be read breaks any set running across it and
        // costs the entries in it; the rest of the cluster is read on.
        const std::uint8_t* bytes = heldAt(sector, count);
        storage::StructureRead got;
        if (!bytes) {
            buffer.assign(std::size_t{count} * kSectorSize, 0);
            got = volume_.readStructure(sector, count, buffer.data());
            bytes = buffer.data();
        }
        if (!got.failed) {
            for (std::uint32_t s = 0; s < count && !geometryChanged; ++s) {
                ++through;
                ++done;
                if (!got.holds(sector + s)) {
                    assembler.reset();
                    continue;
                }
                for (std::size_t i = 0; i < kEntriesPerSector; ++i) {
                    const Entry entry = decodeEntry(ByteSpan(bytes + s * kSectorSize + i * kEntrySize, kEntrySize));
                    if (endsDirectory(entry)) return result();
                    if (entry.kind == EntryKind::Bitmap) bitmapLength_ = entry.dataLength;
                    if (entry.kind == EntryKind::UpCase && recoverFromUpcase(entry, sector + s)) {
                        geometryChanged = true;
                        // Only the root holds an up-case table: what this
                        // read finds is the root's, whatever cluster number
                        // the geometry before gave it.
                        if (cluster < 2) cluster = geometry_.RootStart;
                        parent = kRootParent;
                    }
                    if (entry.kind == EntryKind::Stream && assembler.inSet()) {
                        if (!rootGeometryKnown_ && !assembler.inDirectorySet() && entry.firstCluster >= 2 &&
                            (bootSectorUnusable_ || !geometry_.rootKnown())) {
                            recoverFromStream(entry, sector + s);
                            geometryChanged = true;
                        }
                        if (deepSearch && !firstStreamSeen) {
                            firstStreamSeen = true;
                            // The directory is taken to lie in the cluster just
                            // before the data of its first entry.
                            if (bootSectorUnusable_ && entry.firstCluster >= 2)
                                parent = rootMapped(entry.firstCluster - 1);
                        }
                    }
                    if (auto set = assembler.feed(entry)) record(*set, parent);
                }
            }
        } else {
            assembler.reset();  // an unreadable cluster breaks any set running across it
            through += count;
        }
        if (geometryChanged) {
            sector += done;  // the rest of the cluster under the new geometry
            continue;
        }
        if (deepSearch) {
            const bool open = done == count;
            if (open && assembler.inSet()) finishSetInNextCluster(assembler, cluster, parent);
            lastReadTail_ = {open, rootMapped(parent)};
            break;
        }
        if (contiguousClusters > 0) {
            if (--clustersLeft == 0) break;
            ++cluster;
        } else {
            const auto next = readExfatFatCell(cluster);
            if (!next) break;
            cluster = *next;
        }
        if (geometry_.SPC == 0) break;
        sector = geometry_.clusterSector(cluster);
    }
    return result();
}

void ExfatReader::finishSetInNextCluster(EntrySetAssembler& assembler, std::uint32_t cluster, std::uint64_t parent) {
    if (geometry_.SPC == 0 || cluster < 2 || bootSectorUnusable_) return;
    const auto fatNext = readExfatFatCell(cluster);
    const std::uint32_t next = fatNext ? *fatNext : cluster + 1;
    // A set holds at most 19 entries: its rest lies in the first two sectors.
    const std::uint32_t count = std::min<std::uint32_t>(2, geometry_.SPC);
    std::array<std::uint8_t, 2 * kSectorSize> buffer{};
    const std::uint8_t* bytes = heldAt(geometry_.clusterSector(next), count);
    if (!bytes) {
        if (!volume_.read(geometry_.clusterSector(next), count, buffer.data())) return;
        bytes = buffer.data();
    }
    for (std::size_t i = 0; i < count * kEntriesPerSector; ++i) {
        const Entry entry = decodeEntry(ByteSpan(bytes + i * kEntrySize, kEntrySize));
        if (endsDirectory(entry)) return;
        if (auto set = assembler.feed(entry)) {
            record(*set, parent);
            return;
        }
        if (!assembler.inSet()) return;
    }
}

void ExfatReader::record(const EntrySet& set, std::uint64_t parent) {
    if (!firstSetRecorded_) firstSetCluster_ = set.firstCluster;
    firstSetRecorded_ = true;
    lastSetCluster_ = set.firstCluster;
    const std::uint64_t dataSector =
        set.firstCluster >= 2 && geometry_.SPC != 0 ? geometry_.clusterSector(set.firstCluster) : 0;
    if (set.directory) {
        ++folders_;
        if (progress_) progress_->folderCount.fetch_add(1, std::memory_order_relaxed);
        results::DirRecord dir;
        dir.Name = set.name;
        dir.Sector = dataSector;
        dir.self = set.firstCluster;
        dir.parent = parent;
        const TimeFields time = timeFields(set.modified);
        dir.date = time.date;
        dir.time = time.time;
        dir.Deleted = set.deleted;
        sink_.addDirRecord(std::move(dir));
        if (set.firstCluster >= 2 && known_.insert(set.firstCluster).second) {
            TraversalRow row{set.firstCluster, static_cast<std::uint32_t>(parent),
                             static_cast<std::uint8_t>(set.deleted ? 0x05 : 0x85), set.name, 0};
            const std::uint64_t clusterBytes = geometry_.clusterBytes();
            if ((set.generalFlags & kNoFatChain) != 0 && clusterBytes != 0)
                row.contiguousClusters = static_cast<std::uint32_t>(std::min<std::uint64_t>(
                    (set.dataLength + clusterBytes - 1) / clusterBytes, kMaxDirectorySectors / geometry_.SPC + 1));
            traversal_.push_back(std::move(row));
        }
        return;
    }
    // A file with data has a cluster to point to. An empty one has none
    // (first cluster 0, length 0) and still comes back, as an empty file.
    if (dataSector == 0 && set.dataLength != 0) return;
    ++files_;
    if (progress_) progress_->fileCount.fetch_add(1, std::memory_order_relaxed);
    if (foundFiles_) foundFiles_->add(set.name);
    results::EntryRecord file;
    file.name = set.name;
    file.parent = parent;
    file.sector = dataSector;
    file.size = set.dataLength;
    file.modified = set.modified;
    file.deleted = set.deleted;
    file.noFatChain = (set.generalFlags & kNoFatChain) != 0;
    sink_.addEntryRecord(std::move(file));
}

bool ExfatReader::recoverFromUpcase(const Entry& upcase, std::uint64_t sector) {
    rootGeometryKnown_ = true;
    if (geometry_.rootKnown() || bitmapLength_ == 0) return false;
    // The estimate from the partition size holds when the listed partition is
    // the volume; the up-case table's checksum confirms it, or picks the
    // cluster size under which the table is found where the root says.
    const std::uint32_t estimate = estimateClusterSectors(bitmapLength_, geometry_.partitionSectors);
    std::optional<RecoveredGeometry> chosen = rootGeometryFor(estimate, upcase.firstCluster, upcase.dataLength, sector);
    if (!chosen || !upcaseTableMatches(*chosen, upcase)) {
        for (unsigned shift = 1; shift <= 16; ++shift) {
            std::optional<RecoveredGeometry> g;
            const std::uint64_t larger = std::uint64_t{estimate} << shift;
            if (larger <= kMaxClusterSectors &&
                (g = rootGeometryFor(static_cast<std::uint32_t>(larger), upcase.firstCluster, upcase.dataLength,
                                     sector)) &&
                upcaseTableMatches(*g, upcase)) {
                chosen = g;
                break;
            }
            const std::uint32_t smaller = estimate >> shift;
            if (smaller >= 1 && (g = rootGeometryFor(smaller, upcase.firstCluster, upcase.dataLength, sector)) &&
                upcaseTableMatches(*g, upcase)) {
                chosen = g;
                break;
            }
        }
    }
    return chosen && adopt(*chosen);
}

bool ExfatReader::upcaseTableMatches(const RecoveredGeometry& g, const Entry& upcase) const {
    if (upcase.dataLength == 0 || upcase.dataLength > kMaxUpcaseBytes) return false;
    const auto sectors = static_cast<std::uint32_t>(((upcase.dataLength) + kSectorSize - 1) / kSectorSize);
    std::vector<std::uint8_t> table(std::size_t{sectors} * kSectorSize);
    const std::uint64_t at = g.Cluster0Start + std::uint64_t{upcase.firstCluster} * g.SPC;
    if (!volume_.read(at, sectors, table.data())) return false;
    return exfatTableChecksum(ByteSpan(table.data(), upcase.dataLength)) == upcase.tableChecksum;
}

bool ExfatReader::adopt(const RecoveredGeometry& g) {
    // Kept in the terms of a boot sector, so that the parameters mean the
    // same to every later reader: the volume start V' lies a whole number of
    // clusters before cluster 2 (the listed start, or just after it when the
    // heap is not aligned to it), and the cluster heap lies hco clusters on.
    const std::uint64_t spc = g.SPC;
    const std::uint64_t heapSector = g.Cluster0Start + 2 * spc;
    const std::uint64_t listedStart = geometry_.volumeStartSector();
    std::uint64_t hco = heapSector >= listedStart ? (heapSector - listedStart) / spc : 0;
    std::uint64_t volumeStart = heapSector - hco * spc;

    std::uint32_t fatByteOffset = 0;
    std::uint32_t spf = 0;
    if (auto fat = findExfatFat(volume_, std::min(listedStart, volumeStart), heapSector, g.RootStart)) {
        if (*fat < volumeStart) {
            const std::uint64_t more = (volumeStart - *fat + spc - 1) / spc;
            if ((hco + more) * spc <= heapSector) {
                hco += more;
                volumeStart -= more * spc;
            }
        }
        if (*fat >= volumeStart && *fat - volumeStart <= 0xFFFFFFFFull / kSectorSize &&
            heapSector - *fat <= 0xFFFFFFFFull) {
            fatByteOffset = static_cast<std::uint32_t>((*fat - volumeStart) * kSectorSize);
            spf = static_cast<std::uint32_t>(heapSector - *fat);
        }
    }
    if (hco > 0xFFFFFFFFull) return false;
    geometry_.partitionByteOffset = volumeStart * kSectorSize;
    geometry_.SPC = g.SPC;
    geometry_.RootStart = g.RootStart;
    geometry_.heapClusterOffset = static_cast<std::uint32_t>(hco);
    geometry_.Cluster0Start = hco * spc;
    geometry_.fatByteOffset = fatByteOffset;
    geometry_.SPF = spf;
    geometry_.bootSectorUnusable = false;
    geometryRecovered_ = true;
    return true;
}

void ExfatReader::adoptBootGeometry(const ExfatGeometry& geometry) {
    const std::uint64_t partitionSectors = geometry_.partitionSectors;
    geometry_ = geometry;
    geometry_.bootSectorUnusable = false;
    if (geometry_.partitionSectors == 0) geometry_.partitionSectors = partitionSectors;
    bootSectorUnusable_ = false;
    geometryRecovered_ = true;
}

void ExfatReader::recoverFromStream(const Entry& stream, std::uint64_t sector) {
    rootGeometryKnown_ = true;
    bootSectorUnusable_ = true;
    const std::uint64_t n = entrySectorsFrom(sector);
    geometry_.SPC = static_cast<std::uint32_t>(std::max<std::uint64_t>(n + n % 4, 1));
    geometry_.RootStart = stream.firstCluster - 1;
    geometry_.bootSectorUnusable = true;
    geometryRecovered_ = true;
}

std::uint64_t ExfatReader::entrySectorsFrom(std::uint64_t sector) const {
    std::array<std::uint8_t, kSectorSize> bytes{};
    std::uint64_t n = 0;
    for (; n < kMaxEntrySectors; ++n) {
        if (!volume_.read(sector + n, 1, bytes.data())) break;
        for (std::size_t i = 0; i < kEntriesPerSector; ++i)
            if (endsDirectory(decodeEntry(ByteSpan(bytes.data() + i * kEntrySize, kEntrySize)))) return n;
    }
    return n;
}

ExfatScanResult scanExfatBasic(const VolumeReader& volume, const ScanTarget& target, RecordSink& sink,
                               ScanProgress& progress, const GeometryFound& geometryFound, FoundFileList* foundFiles) {
    results::DirRecord misc;
    misc.Name = results::kMiscellaneousName;
    misc.self = results::kMiscellaneousSelf;
    misc.parent = 0;
    misc.time = timeOfDayNow();
    sink.addDirRecord(std::move(misc));

    ExfatGeometry geometry = ExfatGeometry::from(target);
    bool fromBackup = false;  // the geometry came from a boot sector, main or backup
    std::optional<std::uint64_t> rootSector;
    if (!geometry.rootKnown()) {
        // What an unusable boot sector left in the parameters is no exFAT geometry.
        const std::uint64_t start = geometry.volumeStartSector();
        const std::uint64_t partitionSectors = geometry.partitionSectors;
        if (auto backup = geometryFromBackupBootSector(volume, start)) {
            geometry = *backup;
            fromBackup = true;
        } else {
            geometry = ExfatGeometry{};
            geometry.partitionByteOffset = start * kSectorSize;
            const std::uint64_t end = target.endSector > start ? target.endSector : start + partitionSectors;
            // A boot sector met before any root (the selection starts before
            // the volume: a whole disk) gives the geometry as it is.
            const VolumeFinding found = findVolumeStructures(volume, start, end, &progress);
            if (found.boot) {
                geometry = *found.boot;
                fromBackup = true;
            } else {
                rootSector = found.rootSector;
                if (!rootSector) return {};
            }
        }
        geometry.partitionSectors = partitionSectors;
    }

    // Geometry from the backup boot sector is known before any folder is
    // read: handed over now, before other threads can list what the scan finds.
    if (fromBackup && geometryFound) geometryFound(geometry);

    ExfatReader reader(volume, geometry, sink, &progress);
    reader.setFoundFiles(foundFiles);
    if (rootSector)
        reader.readExfatDirectory(*rootSector, 0, 0);
    else
        reader.readDirectoryAtCluster(reader.geometry().RootStart, 0);
    for (std::size_t i = 0; i < reader.traversal().size(); ++i) {
        if (progress.stopping()) break;
        const TraversalRow row = reader.traversal()[i];
        if (row.firstCluster == 0 || row.firstCluster == reader.geometry().RootStart) continue;
        reader.readDirectoryAtCluster(row.firstCluster, row.firstCluster, row.contiguousClusters);
    }
    if (reader.geometryRecovered() && geometryFound) geometryFound(reader.geometry());
    return {reader.folders(), reader.files(), reader.geometry().rootKnown()};
}

}  // namespace salvage::fs::exfat
