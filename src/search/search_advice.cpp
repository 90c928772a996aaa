/*
 * Turns the outcome of a Basic Search, or the gaps between a disk's partitions, into advice to
 * search another way. adviseDeepSearch goes from cheap evidence to costly: it judges the results
 * tree and the root's files first, and samples clusters only when a few entries leave the question
 * open. The sampling works out the cluster area, asks the allocation map about evenly spaced
 * clusters and reads the free ones. findUncoveredData needs no search state: it merges listed
 * partitions with the caller's ranges and samples what lies between. In both, a sector that cannot
 * be read counts as no evidence of data.
 */
#include "search/search_advice.h"

#include <algorithm>
#include <array>
#include <functional>
#include <span>

#include "common/bytes.h"
#include "fs/exfat/exfat_geometry.h"
#include "fs/fat/fat_geometry.h"
#include "search/basic/basic_scan_results.h"
#include "storage/partition_listing.h"

namespace salvage::search {

namespace {

constexpr std::uint64_t kBoundarySectors = 2048;  // 1 MiB
constexpr unsigned kSectorsPerBoundary = 8;
constexpr unsigned kMaxGapReads = 256;
// Sampled free clusters with data it takes to call the free space used.
constexpr unsigned kFreeWithData = 8;

bool allZero(const std::uint8_t* bytes, std::size_t length) {
    return std::all_of(bytes, bytes + length, [](std::uint8_t b) { return b == 0; });
}

// A sector holds data unless it is zeros, or zeros around a partition table
// (an extended boot record in front of a logical partition).
bool holdsData(const std::uint8_t* sector) {
    // The table entries start at byte 446. Zeros before them and 55 AA at the end mean no data,
    // whatever the entries hold; without that mark, one nonzero byte in the last 66 is enough.
    if (!allZero(sector, 446)) return true;
    if (sector[510] == 0x55 && sector[511] == 0xAA) return false;
    return !allZero(sector + 446, kSectorSize - 446);
}

bool isFatOrExfat(FileSystemKind kind) {
    return kind == FileSystemKind::Fat16 || kind == FileSystemKind::Fat32 || kind == FileSystemKind::Exfat;
}

// Where the volume's clusters lie: the first sector of a cluster, and the
// clusters that fit the scan's range.
struct ClusterArea {
    std::uint64_t firstCluster = 2;
    std::uint64_t clusterCount = 0;
    std::function<std::uint64_t(std::uint64_t)> sectorOf;
};

// Counts whole clusters only: with data from sector 1000, an end at 9010 and 8 sectors per
// cluster, 8010 / 8 gives 1001. A geometry without a cluster size is turned away before it is
// divided by.
std::optional<ClusterArea> clusterAreaOf(const fs::ScanTarget& target) {
    ClusterArea area;
    std::uint64_t spc = 0, dataStart = 0;
    if (target.fileSystem == FileSystemKind::Exfat) {
        const auto g = fs::exfat::ExfatGeometry::from(target);
        if (g.SPC == 0) return std::nullopt;
        spc = g.SPC;
        dataStart = g.clusterSector(2);
        // The geometry is captured by value because the function outlives this block.
        area.sectorOf = [g](std::uint64_t c) { return g.clusterSector(static_cast<std::uint32_t>(c)); };
    } else {
        const auto g = fs::FatGeometry::from(target.targetParams);
        if (g.SPC == 0) return std::nullopt;
        spc = g.SPC;
        dataStart = g.dataStart();
        area.sectorOf = [g](std::uint64_t c) { return g.clusterSector(c); };
    }
    // Keeps the unsigned subtraction below from wrapping round to a huge count.
    if (dataStart >= target.endSector) return std::nullopt;
    // The cap keeps the highest cluster number, the count plus 1, within the 32 bits sectorOf
    // casts to for exFAT.
    area.clusterCount = std::min<std::uint64_t>((target.endSector - dataStart) / spc, 0xFFFFFFF0ull);
    if (area.clusterCount == 0) return std::nullopt;
    return area;
}

// How many of the sampled free clusters hold data, of how many free ones
// were sampled.
struct FreeSample {
    unsigned inUse = 0;
    unsigned free = 0;
    unsigned withData = 0;
};

FreeSample sampleFreeClusters(storage::SectorReader& reader, BasicSearchState& state) {
    FreeSample out;
    const fs::ScanTarget target = state.targetNow();
    const auto area = clusterAreaOf(target);
    if (!area) return out;
    const auto map = state.allocation.mapFor(reader, target);
    const auto device = reader.openDevice(target.devicePath);
    if (!map || !device) return out;
    std::array<std::uint8_t, kSectorSize> sector{};
    // 100,000 clusters give a step of 195 and samples at clusters 99, 294, 489 and so on. Below
    // 1,024 clusters the step is 1 and the samples are consecutive.
    const std::uint64_t step = std::max<std::uint64_t>(1, area->clusterCount / kFreeClusterSamples);
    for (std::uint64_t i = 0; i < kFreeClusterSamples && i * step < area->clusterCount; ++i) {
        // The middle of each step, away from the FAT's own first clusters.
        const std::uint64_t cluster = area->firstCluster + i * step + step / 2;
        if (cluster >= area->firstCluster + area->clusterCount) break;
        const auto used = map->anyInUse(cluster, 1);
        // A cluster the map has no answer for enters none of the counts.
        if (!used) continue;
        if (*used) {
            ++out.inUse;
            continue;
        }
        ++out.free;
        const std::uint64_t s = area->sectorOf(cluster);
        if (s >= target.endSector) continue;
        sector.fill(0);
        if (!device->tryReadSectors(s, 1, sector.data()).ok()) continue;
        if (!allZero(sector.data(), sector.size())) ++out.withData;
    }
    return out;
}

}  // namespace

// "DIR12" and "DIR_12" match; "DIR", "DIR_", "DIR12a" and "dir12" do not.
bool isPlaceholderFolderName(std::string_view name) {
    if (!name.starts_with("DIR")) return false;
    name.remove_prefix(3);
    if (name.starts_with("_")) name.remove_prefix(1);
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<DeepAdvice> adviseDeepSearch(storage::SectorReader& reader, BasicSearchState& state) {
    if (!isFatOrExfat(state.fileSystemNow()) || state.progress.stopRequested.load()) return std::nullopt;
    const results::ResultsTree& tree = state.records.tree;
    // Must come before firstItem below, which needs a tree that is not empty.
    if (state.nothingFound.load() || tree.empty()) return DeepAdvice{DeepAdviceReason::NothingFound};

    BasicScanResults results(reader, state);
    const results::TreeItem root = tree.firstItem();
    const std::vector<results::FolderFile> rootFiles = results.folderFiles(root);

    // The folders right under the root: a format leaves the old root's
    // folders there without their names.
    std::uint64_t rootFolders = 0, namedRootFolders = 0;
    for (const results::TreeItem child : tree.children(root)) {
        const std::string name = tree.text(child);
        // Left out of both counts: its name is no placeholder, so it would pass for a folder that
        // kept its name.
        if (name == "KVR_Miscellaneous") continue;
        ++rootFolders;
        if (!isPlaceholderFolderName(name)) ++namedRootFolders;
    }
    if (rootFiles.empty() && namedRootFolders == 0)
        return DeepAdvice{rootFolders == 0 ? DeepAdviceReason::NothingFound : DeepAdviceReason::OnlyPlaceholders};

    // 10 files and 6 named folders still go on to the tests below; one entry more ends here,
    // before any cluster is read.
    if (rootFiles.size() + namedRootFolders > kFewEntries) return std::nullopt;
    // A few new entries beside folders of the old root that lost their names.
    if (rootFolders > namedRootFolders) return DeepAdvice{DeepAdviceReason::FreshlyFormatted};
    // Clusters marked free hold data, and more of them than the live files fill.
    const FreeSample sample = sampleFreeClusters(reader, state);
    // Both conditions are needed: the first ignores a few stray leftovers, the second a
    // well-filled volume. With 60 free clusters holding data, 20 in use give advice (60 > 40), but
    // 30 do not (60 > 60 fails). A sample that could not be taken is all zeros and gives none.
    if (sample.withData >= kFreeWithData && sample.withData > 2 * sample.inUse)
        return DeepAdvice{DeepAdviceReason::FreshlyFormatted};
    return std::nullopt;
}

std::optional<UncoveredData> findUncoveredData(storage::Device& device, std::uint64_t diskSectors,
                                               const std::vector<std::pair<std::uint64_t, std::uint64_t>>& covered) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges = covered;
    ranges.emplace_back(0, std::min(diskSectors, kBoundarySectors));
    const auto listed = storage::listPartitions(
        [&device](std::uint64_t n, std::span<std::uint8_t, kSectorSize> sector) {
            return device.tryReadSectors(n, 1, sector.data()).ok();
        },
        diskSectors, storage::kPartitionsPerDisk, device.sectorSize());
    for (const storage::ListedPartition& p : listed) {
        // A GPT entry's end is its last sector, the others' already one past it: a GPT partition
        // ending at 4095 becomes 4096 here.
        const std::uint64_t end = p.origin == storage::PartitionOrigin::Gpt ? p.endSector + 1 : p.endSector;
        ranges.emplace_back(p.startSector, end);
    }
    // Ordered by start, the ranges can be merged in one walk that remembers only the furthest end
    // so far.
    std::sort(ranges.begin(), ranges.end());

    std::array<std::uint8_t, kSectorSize * kSectorsPerBoundary> buffer{};
    // Counted across all gaps, so the read limit holds for the whole disk.
    unsigned reads = 0;
    std::uint64_t position = 0;
    auto gapHoldsData = [&](std::uint64_t first, std::uint64_t end) {
        // Rounds up to the next boundary: a gap from sector 5000 is first read at 6144.
        for (std::uint64_t s = (first + kBoundarySectors - 1) / kBoundarySectors * kBoundarySectors;
             s < end && reads < kMaxGapReads; s += kBoundarySectors, ++reads) {
            const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kSectorsPerBoundary, end - s));
            buffer.fill(0);
            const auto result = device.tryReadSectors(s, count, buffer.data());
            // A failed read still uses up one of the permitted reads, so a bad area cannot hold up
            // the walk for long.
            if (!result.ok()) continue;
            for (std::uint32_t i = 0; i < count; ++i)
                if (holdsData(buffer.data() + std::size_t{i} * kSectorSize)) return true;
        }
        return false;
    };
    // The one extra turn, past the last range, looks at the space up to the disk's end.
    for (std::size_t i = 0; i <= ranges.size(); ++i) {
        const std::uint64_t next = i < ranges.size() ? std::min(ranges[i].first, diskSectors) : diskSectors;
        // The minimum length guarantees that a boundary lies inside the gap. The reads come last
        // in the condition, so smaller gaps cost none.
        if (next > position && next - position >= kBoundarySectors && gapHoldsData(position, next))
            return UncoveredData{position, next};
        // The larger end wins, so a range inside another does not move the position back: after
        // 2048 to 10000, a range 3000 to 5000 leaves it at 10000.
        if (i < ranges.size()) position = std::max(position, std::min(ranges[i].second, diskSectors));
    }
    return std::nullopt;
}

}  // namespace salvage::search
