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
#include "fs/fat/fat_system_params.h"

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
            row.PartType = fs::fatKindHolding(chosen, std::max(rows[h].selfCluster, rows[t].selfCluster));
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
        if (const FileSystemKind kind = fs::fatKindHolding(chosen, largest); kind != chosen)
            state.fileSystems.update(number - 1, [kind](FatSystemRow& r) { r.PartType = kind; });
    }
}

}  // namespace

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
        t = fs::fileSystemTarget(state.target, *boot, state.workingParams);
        state.target.targetParams = t.targetParams;
    }
    state.rootCheck = checkRootDirectory(device, t);
}

void harvestRootNames(const fs::VolumeReader& device, DeepSearchState& state, bool incremental) {
    // Each root is read once per scan: a periodic run reads the first file
    // system's, the final run every one not read yet.
    const auto systems = state.fileSystems.rows();
    const fs::ScanTarget scan = state.targetNow();
    const fs::PartitionParams working = state.workingNow();
    const std::size_t count = incremental ? std::min<std::size_t>(systems.size(), 1) : systems.size();
    for (std::size_t i = state.rootsHarvested.load(); i < count; ++i) {
        const fs::ScanTarget t = fs::fileSystemTarget(scan, systems[i], working);
        if (const fs::FatGeometry geometry = fs::FatGeometry::from(t.targetParams); geometry.SPC != 0) {
            // Folders only: the names are for directory clusters.
            fs::readRootDirectory(device, t.fileSystem, geometry, t.byteLimit, true, {},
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
    if (!deepSearchAnalysesFileSystems(state.target.fileSystem)) return;
    state.target.targetParams = fs::fileSystemParams(*row, state.workingParams);
}

}  // namespace salvage::search::deep
