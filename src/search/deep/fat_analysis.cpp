#include "search/deep/fat_analysis.h"

#include <algorithm>
#include <map>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/bytes.h"
#include "fs/boot_sector_fields.h"
#include "fs/fat/fat_basic_scan.h"
#include "search/deep/file_system_params.h"
#include "storage/sweep.h"

namespace salvage::search::deep {

namespace {

// Directory rows by the sector cluster 0 would lie at under one cluster
// size: S − SPC × K for each row with S > SPC × K.
using RowsByCluster0 = std::unordered_map<std::uint64_t, std::vector<std::size_t>>;

RowsByCluster0 indexRows(const std::vector<DirClusterRow>& rows, std::uint64_t spc) {
    RowsByCluster0 index;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        if (spc != 0 && r.selfCluster > (r.Sector / spc)) continue;  // S − SPC × K would be negative
        const std::uint64_t span = spc * r.selfCluster;
        if (span > r.Sector) continue;
        index[r.Sector - span].push_back(i);
    }
    return index;
}

// Gives row `i` file system `number` with its Cluster0Start, in the table
// and in the walk's copy.
void assign(DeepSearchState& state, std::vector<DirClusterRow>& rows, std::size_t i, std::uint64_t number,
            std::uint64_t cluster0Start) {
    rows[i].fileSystem = number;
    rows[i].Cluster0Start = cluster0Start;
    state.dirClusters.update(i, [&](DirClusterRow& r) {
        r.fileSystem = number;
        r.Cluster0Start = cluster0Start;
    });
}

// The file system with Cluster0Start `c`: a known one (and `c` becomes its
// value), or `row` appended as a new one. Returns its number.
std::uint64_t fileSystemFor(DeepSearchState& state, std::uint64_t& c, const FatSystemRow& row) {
    if (auto known = state.fileSystems.knownFileSystem(c)) {
        c = state.fileSystems.row(*known - 1)->Cluster0Start;
        return *known;
    }
    FatSystemRow added = row;
    added.Cluster0Start = c;
    return state.fileSystems.append(added) + 1;
}

bool fits(const DirClusterRow& d, std::uint64_t spc, std::uint64_t cluster0Start) {
    return d.Sector >= cluster0Start && (d.Sector - cluster0Start) == spc * d.selfCluster;
}

// The first row gets the file system of the first boot sector when its
// geometry fits it.
void seedFromFirstBootSector(DeepSearchState& state, const FatSystemRow& boot) {
    std::uint64_t c = boot.Cluster0Start;
    const std::uint64_t number = fileSystemFor(state, c, boot);
    auto first = state.dirClusters.row(0);
    if (first && !first->assigned() && fits(*first, boot.SPC, c))
        state.dirClusters.update(0, [&](DirClusterRow& r) {
            r.fileSystem = number;
            r.Cluster0Start = c;
        });
}

void seed(DeepSearchState& state) {
    const auto boot = state.bootSectors.row(0);
    if (!boot || state.fileSystems.knownFileSystem(boot->Cluster0Start)) return;
    if (state.rootCheck.load() == 2) {
        seedFromFirstBootSector(state, *boot);
        return;
    }
    if (state.geometrySeeded.load() || state.dirClusters.size() < 3) return;
    state.geometrySeeded = true;
    const auto a = state.dirClusters.row(0), b = state.dirClusters.row(1);
    if (!a || !b) return;
    const auto pair = pairGeometry(a->Sector, a->selfCluster, b->Sector, b->selfCluster);
    if (pair && pair->Cluster0Start == boot->Cluster0Start) seedFromFirstBootSector(state, *boot);
}

// Phase 1: every unassigned row that fits a boot sector's geometry and lies
// inside its volume joins that boot sector's file system.
void matchBootSectors(DeepSearchState& state, std::vector<DirClusterRow>& rows) {
    const auto boots = state.bootSectors.rows();
    const auto systems = state.fileSystems.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto& d = rows[i];
        if (d.assigned() && d.Cluster0Start == 0 && d.fileSystem != kNoFileSystem && d.fileSystem <= systems.size())
            assign(state, rows, i, d.fileSystem, systems[d.fileSystem - 1].Cluster0Start);
    }
    std::map<std::uint64_t, RowsByCluster0> bySpc;
    for (const auto& b : boots) {
        if (b.SPC == 0) continue;
        auto& index = bySpc.try_emplace(b.SPC, indexRows(rows, b.SPC)).first->second;
        const auto it = index.find(b.Cluster0Start);
        if (it == index.end()) continue;
        std::optional<std::uint64_t> number;
        std::uint64_t c = b.Cluster0Start;
        for (std::size_t i : it->second) {
            const auto& d = rows[i];
            if (d.assigned() || d.Sector > b.TotalSectors) continue;
            if (!number) number = fileSystemFor(state, c, b);
            assign(state, rows, i, *number, c);
        }
    }
}

// Phase 2: file systems without a boot sector, from pairs of consecutive
// unassigned rows; rows that pair with nothing join file system 1.
void derivePairs(DeepSearchState& state, std::vector<DirClusterRow>& rows, FileSystemKind chosen,
                 const fs::PartitionParams& working) {
    std::uint64_t lastDerived = 0;
    std::map<std::uint64_t, RowsByCluster0> byQ;
    auto nextUnassigned = [&](std::size_t from) {
        while (from < rows.size() && rows[from].assigned()) ++from;
        return from;
    };
    for (std::size_t h = nextUnassigned(0); h < rows.size(); h = nextUnassigned(h + 1)) {
        const std::size_t t = nextUnassigned(h + 1);
        const auto pair = t < rows.size()
                              ? pairGeometry(rows[h].Sector, rows[h].selfCluster, rows[t].Sector, rows[t].selfCluster)
                              : std::nullopt;
        if (!pair) {
            const std::uint64_t number = state.fileSystems.empty() ? kNoFileSystem : 1;
            assign(state, rows, h, number, lastDerived);
            continue;
        }
        const std::uint64_t derived = pair->Cluster0Start;
        std::uint64_t c = derived;
        std::uint64_t number = 0;
        if (auto known = state.fileSystems.knownFileSystem(c)) {
            number = *known;
            c = state.fileSystems.row(number - 1)->Cluster0Start;
        } else {
            FatSystemRow row;
            row.Sector = 0;
            row.SPC = pair->SPC;
            row.Cluster0Start = c;
            // The rest as the boot sector at the same position gives it, or
            // the selection's own parameters when there was none.
            const auto boot = state.bootSectors.row(state.fileSystems.size());
            if (boot) {
                row.SPF = boot->SPF;
                row.RootSectors = boot->RootSectors;
                row.RootStart = boot->RootStart;
                row.ReserveSectors = boot->ReserveSectors;
                row.firstFAT = boot->firstFAT;
                row.secondFAT = boot->secondFAT;
            } else if (state.bootSectors.empty()) {
                row.SPF = working.SPF;
                row.RootSectors = working.RootSectors;
                row.RootStart = working.RootStart;
                row.ReserveSectors = working.ReserveSectors;
                row.firstFAT = working.firstFAT;
                row.secondFAT = working.secondFAT;
            }
            const bool large = rows[h].selfCluster > 65536 || rows[t].selfCluster > 65536;
            row.PartType = large ? FileSystemKind::Fat32 : chosen;
            number = state.fileSystems.append(row) + 1;
        }
        lastDerived = c;
        std::uint64_t largest = std::max(rows[h].selfCluster, rows[t].selfCluster);
        assign(state, rows, h, number, c);
        assign(state, rows, t, number, c);
        auto& index = byQ.try_emplace(pair->SPC, indexRows(rows, pair->SPC)).first->second;
        if (const auto it = index.find(derived); it != index.end()) {
            for (std::size_t i : it->second) {
                if (rows[i].assigned()) continue;
                largest = std::max(largest, rows[i].selfCluster);
                assign(state, rows, i, number, c);
            }
        }
        if (chosen != FileSystemKind::Fat32 && largest > 65536)
            state.fileSystems.update(number - 1, [](FatSystemRow& r) { r.PartType = FileSystemKind::Fat32; });
    }
}

}  // namespace

std::optional<PairGeometry> pairGeometry(std::uint64_t s1, std::uint64_t k1, std::uint64_t s2, std::uint64_t k2) {
    if (!(k2 > k1 && s2 > s1 && k2 < s2 && k2 < s1)) return std::nullopt;
    const std::uint64_t sectors = s2 - s1, clusters = k2 - k1;
    if (sectors % clusters != 0) return std::nullopt;
    const std::uint64_t q = sectors / clusters;
    if (q == 0 || q > 128 || (q & (q - 1)) != 0) return std::nullopt;
    if (k1 > s1 / q || k2 > s2 / q) return std::nullopt;  // no overflow below
    if (!(k1 * q < s1 && k2 * q < s2)) return std::nullopt;
    if (s1 - k1 * q != s2 - k2 * q) return std::nullopt;
    return PairGeometry{q, s1 - k1 * q};
}

void analyseFileSystems(DeepSearchState& state, bool incremental) {
    seed(state);
    if (!incremental) {
        state.finalAnalysisBegun = true;
        state.progress.setStatus(ScanStage::AnalysingPhase1);
    }
    // A walk over the rows there are now; rows the sweep appends later wait
    // for the next run.
    std::vector<DirClusterRow> rows = state.dirClusters.rows();
    matchBootSectors(state, rows);
    if (incremental) return;
    state.progress.setStatus(ScanStage::AnalysingPhase2);
    derivePairs(state, rows, state.fileSystemNow(), state.workingNow());
    mergeOrphanDirs(state);
}

void mergeOrphanDirs(DeepSearchState& state) {
    const auto first = state.fileSystems.row(0);
    if (!first || first->SPC == 0) return;
    const std::uint64_t spc = first->SPC, c0 = first->Cluster0Start;
    state.dirClusters.withRows([](std::vector<DirClusterRow>& rows) {
        std::stable_sort(rows.begin(), rows.end(),
                         [](const DirClusterRow& a, const DirClusterRow& b) { return a.selfCluster < b.selfCluster; });
    });
    std::vector<DirClusterRow> orphans = state.orphanDirs.rows();
    state.orphanDirs.clear();
    // Each orphan sector stands for the cluster it lies in under the first
    // file system's geometry; one row per cluster, and none for a cluster
    // that is a directory's first one already (its other sectors look like
    // orphans too).
    std::unordered_set<std::uint64_t> directories;
    for (const auto& d : state.dirClusters.rows())
        if (d.fileSystem == 1 || d.Cluster0Start == c0) directories.insert(d.selfCluster);
    std::vector<DirClusterRow> merged;
    for (auto& o : orphans) {
        if (o.Sector < c0) continue;
        o.selfCluster = (o.Sector - c0) / spc;
        if (directories.contains(o.selfCluster)) continue;
        merged.push_back(std::move(o));
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const DirClusterRow& a, const DirClusterRow& b) { return a.selfCluster < b.selfCluster; });
    merged.erase(
        std::unique(merged.begin(), merged.end(),
                    [](const DirClusterRow& a, const DirClusterRow& b) { return a.selfCluster == b.selfCluster; }),
        merged.end());
    for (auto& o : merged) {
        o.orphan = true;
        o.parentCluster = 0;
        o.fileSystem = 1;
        o.Cluster0Start = c0;
        state.dirClusters.append(std::move(o));
    }
}

void searchFats(const fs::VolumeReader& device, FatSystemRow& row, std::uint64_t limit) {
    const bool fat16 = row.PartType == FileSystemKind::Fat16;
    const std::uint64_t back = fat16 ? 550 : 30000;
    std::uint64_t start = row.Cluster0Start > back ? row.Cluster0Start - back : 63;
    if (start == 0) start = 63;
    std::uint64_t end = row.Cluster0Start;
    if (limit && end > start + limit) end = start + limit;
    row.fatSearched = true;
    constexpr std::uint32_t kBlock = 1024;
    // The first two FAT starts of the range, swept by the one rule for bad
    // sectors.
    class FatStarts final : public storage::SweepVisitor {
    public:
        explicit FatStarts(FileSystemKind kind) : kind_(kind) {}
        bool skipsHoles() const override { return true; }
        std::uint64_t sectors(std::uint64_t first, std::span<std::uint8_t> bytes) override {
            for (std::uint64_t s = 0; s < bytes.size() / kSectorSize; ++s)
                if (isFatStart(bytes.data() + s * kSectorSize, kind_)) {
                    found[count++] = first + s;
                    if (count == 2) return UINT64_MAX;
                }
            return first + bytes.size() / kSectorSize;
        }
        std::uint64_t found[2] = {0, 0};
        unsigned count = 0;

    private:
        const FileSystemKind kind_;
    } starts(row.PartType);
    if (device.device() && start < end) storage::sweep(*device.device(), {start, end}, kBlock, starts);
    const std::uint64_t* found = starts.found;
    const unsigned count = starts.count;
    if (count >= 1) row.firstFAT = found[0];
    if (count == 2) {
        row.secondFAT = found[1];
        row.SPF = found[1] - found[0];
        row.RootStart = fat16 ? found[1] + row.SPF : 2;
    }
}

void locateFats(const fs::VolumeReader& device, DeepSearchState& state) {
    const std::size_t n = state.fileSystems.size();
    for (std::size_t i = 0; i < n; ++i) {
        state.progress.setStatusPart(ScanStage::ManagingFileSystems, static_cast<std::uint32_t>(i + 1),
                                     static_cast<std::uint32_t>(n));
        auto row = state.fileSystems.row(i);
        if (!row || row->firstFAT != 0) continue;
        // After the final analysis has begun the search looks at two
        // clusters' worth of sectors; the rebuild searches without a limit.
        const std::uint64_t limit = state.finalAnalysisBegun.load() ? 2 * std::max<std::uint64_t>(row->SPC, 1) : 0;
        searchFats(device, *row, limit);
        state.fileSystems.update(i, [&](FatSystemRow& r) { r = *row; });
    }
}

void useFirstBootSector(const fs::VolumeReader& device, DeepSearchState& state) {
    auto boot = state.bootSectors.row(0);
    if (!boot) return;
    if (boot->firstFAT == 0) {
        searchFats(device, *boot, 0);
        state.bootSectors.update(0, [&](FatSystemRow& r) { r = *boot; });
    }
    fs::ScanTarget t;
    {
        std::lock_guard lock(state.paramsLock);
        t = fileSystemTarget(state.target, *boot, state.workingParams);
        state.target.targetParams = t.targetParams;
    }
    state.rootCheck = checkRootDirectory(device, t);
}

int checkRootDirectory(const fs::VolumeReader& device, const fs::ScanTarget& t) {
    if (t.targetParams.SPC == 0 && t.fileSystem != FileSystemKind::Fat16) return 0;
    int named = 0;
    fs::readRootDirectory(device, t.fileSystem, t.targetParams, t.byteLimit, false, {},
                          [&named](results::RootEntryRecord) { return ++named < 2; });
    return named >= 2 ? 2 : 0;
}

void harvestRootNames(const fs::VolumeReader& device, DeepSearchState& state, bool incremental) {
    // Each root is read once per scan: a periodic run reads the first file
    // system's, the final run every one not read yet.
    const auto systems = state.fileSystems.rows();
    const fs::ScanTarget scan = state.targetNow();
    const fs::PartitionParams working = state.workingNow();
    const std::size_t count = incremental ? std::min<std::size_t>(systems.size(), 1) : systems.size();
    for (std::size_t i = state.rootsHarvested.load(); i < count; ++i) {
        const fs::ScanTarget t = fileSystemTarget(scan, systems[i], working);
        if (t.targetParams.SPC != 0) {
            // Folders only: the names are for directory clusters.
            fs::readRootDirectory(device, t.fileSystem, t.targetParams, t.byteLimit, true, {},
                                  [&](results::RootEntryRecord r) {
                                      r.Cluster0Start = systems[i].Cluster0Start;
                                      state.records.rootNames.add(std::move(r));
                                      return true;
                                  });
        }
        state.rootsHarvested = i + 1;
    }
}

void loadFileSystemParams(DeepSearchState& state, std::uint64_t number) {
    if (number == 0) return;
    const auto row = state.fileSystems.row(number - 1);
    if (!row) return;
    std::lock_guard lock(state.paramsLock);
    if (!isFat(state.target.fileSystem)) return;
    state.target.targetParams = fileSystemParams(*row, state.workingParams);
}

}  // namespace salvage::search::deep
