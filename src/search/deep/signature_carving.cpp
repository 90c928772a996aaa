/*
 * Carves files by their signatures out of the clusters that nothing else claims.
 * carveUnclaimedClusters builds one SystemArea for each file system it can open, then gathers
 * once, for all areas, the spans held by the sweep's structures and the files of the results. For
 * each area it adds the clusters the allocation map marks in use, merges the spans and runs a
 * carve pass that is told to leave them out. What is found is added to the results tree, so the
 * tree and the sweep's tables must be filled before.
 */
#include "search/deep/signature_carving.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <memory>

#include "common/file_type_name.h"
#include "fs/allocation_map.h"
#include "fs/volume.h"
#include "fs/volume_reader.h"
#include "search/basic/folder_contents.h"

namespace salvage::search::deep {

using signature::SectorSpan;

// Sorted by start, each span needs comparing with the last one kept only. Spans that touch are
// joined too: [0, 8) and [8, 16) become [0, 16), while [0, 8) and [9, 16) stay apart.
std::vector<SectorSpan> mergeSpans(std::vector<SectorSpan> spans) {
    std::erase_if(spans, [](const SectorSpan& s) { return s.end <= s.first; });
    std::sort(spans.begin(), spans.end(), [](const SectorSpan& a, const SectorSpan& b) { return a.first < b.first; });
    std::vector<SectorSpan> out;
    for (const SectorSpan& s : spans) {
        if (!out.empty() && s.first <= out.back().end)
            out.back().end = std::max(out.back().end, s.end);
        else
            out.push_back(s);
    }
    return out;
}

namespace {

// Clusters asked of the allocation map at a time; a run none of which is
// in use is passed over whole.
constexpr std::uint64_t kMapRun = 256;

// One file system whose unclaimed clusters are carved.
struct SystemArea {
    // What the folders and files of this file system carry as theirs.
    std::uint64_t cluster0Start = 0;
    fs::ScanTarget target;
    std::shared_ptr<const fs::Volume> volume;
    fs::Volume::ClusterLayout layout;
    std::uint64_t dataFirst = 0;  // the sector of the first data cluster
    std::uint64_t dataEnd = 0;

    // Counts from where cluster 0 would lie, not from the first data cluster: with zeroSector 1000
    // and 8 sectors per cluster, cluster 2 starts at 1016.
    std::uint64_t sectorOf(std::uint64_t cluster) const { return layout.zeroSector + cluster * layout.sectors; }
    // The clusters that hold any of [first, end), whole.
    std::optional<SectorSpan> clustersOver(std::uint64_t first, std::uint64_t end) const {
        if (end <= first || end <= dataFirst || first >= dataEnd) return std::nullopt;
        const std::uint64_t spc = layout.sectors;
        // A start before zeroSector is raised to it, as the unsigned subtraction would wrap. With
        // zeroSector 1000 and 8 sectors per cluster, [1010, 1020) touches clusters 1 and 2 and
        // gives [1008, 1024).
        const std::uint64_t c0 = (std::max(first, layout.zeroSector) - layout.zeroSector) / spc;
        const std::uint64_t c1 = (end - 1 - std::min(end - 1, layout.zeroSector)) / spc + 1;
        return SectorSpan{sectorOf(c0), sectorOf(c1)};
    }
};

// Nullopt when the volume does not open, has no cluster layout or has no data sectors; the callers
// then leave that file system out. totalSectors serves as the end of the data only where the
// volume gives none.
std::optional<SystemArea> areaOf(storage::SectorReader& reader, std::uint64_t cluster0Start, fs::ScanTarget target,
                                 std::uint64_t totalSectors) {
    SystemArea a;
    a.cluster0Start = cluster0Start;
    // The parameter is moved from here, so the lines below must use a.target.
    a.target = std::move(target);
    a.volume = fs::openTargetVolume(fs::VolumeReader{reader.openDevice(a.target.devicePath)}, a.target, nullptr);
    if (!a.volume) return std::nullopt;
    const auto layout = a.volume->clusterLayout();
    if (!layout) return std::nullopt;
    a.layout = *layout;
    a.dataFirst = a.sectorOf(a.layout.firstCluster);
    a.dataEnd = a.volume->dataEndSector().value_or(totalSectors);
    a.dataEnd = std::min(a.dataEnd, a.target.endSector);
    if (a.dataEnd <= a.dataFirst) return std::nullopt;
    return a;
}

// FAT: every file system the analysis accepted; exFAT and NTFS: the one
// the scan placed.
std::vector<SystemArea> areasOf(storage::SectorReader& reader, const DeepSearchState& state) {
    std::vector<SystemArea> areas;
    const fs::ScanTarget t = state.targetNow();
    if (!deepSearchAnalysesFileSystems(t.fileSystem)) {
        if (auto a = areaOf(reader, t.targetParams.Cluster0Start, t, t.endSector)) areas.push_back(std::move(*a));
        return areas;
    }
    for (const FatSystemRow& row : state.fileSystems.rows())
        if (auto a = areaOf(reader, row.Cluster0Start, folderTarget(state, row.Cluster0Start), row.TotalSectors))
            areas.push_back(std::move(*a));
    return areas;
}

// The structures the sweep found, whole clusters each: the FAT directory
// clusters, the clusters of the exFAT entry sets and NTFS file records
// (the records' own sectors), and the NTFS index records.
void addClaimedBySweep(DeepSearchState& state, const std::vector<SystemArea>& areas, std::vector<SectorSpan>& spans) {
    // A find is widened to whole clusters in each area it touches, since the areas of several file
    // systems may overlap.
    const auto claim = [&](std::uint64_t first, std::uint64_t count) {
        for (const SystemArea& a : areas)
            if (const auto span = a.clustersOver(first, first + count)) spans.push_back(*span);
    };
    for (const auto* table : {&state.dirClusters, &state.orphanDirs})
        for (const DirClusterRow& row : table->rows()) {
            // A row whose Cluster0Start matches no area still claims its own sector.
            std::uint64_t spc = 1;
            for (const SystemArea& a : areas)
                if (a.cluster0Start == row.Cluster0Start) spc = a.layout.sectors;
            spans.push_back({row.Sector, row.Sector + spc});
        }
    for (const results::DirRecord& dir : state.records.folders.rows())
        if (dir.Sector != 0) claim(dir.Sector, 1);
    for (const results::EntryRecord& entry : state.records.entries.records())
        if (entry.sector != 0) claim(entry.sector, 1);
    // An index record is 4096 bytes on every volume the tools make; its
    // cluster is claimed whole.
    for (const std::uint64_t sector : state.indexRecords.rows()) claim(sector, 8);
}

// What the files and folders of the results hold, and the structures the
// sweep found.
std::vector<SectorSpan> claimedByResults(storage::SectorReader& reader, DeepSearchState& state,
                                         const std::vector<SystemArea>& areas) {
    std::vector<SectorSpan> spans;
    addClaimedBySweep(state, areas, spans);
    const bool fat = deepSearchAnalysesFileSystems(state.fileSystemNow());
    // With a single area every row belongs to it, whatever its cluster0Start; otherwise a row that
    // matches no area gets null and is passed over.
    const auto volumeFor = [&](std::uint64_t cluster0Start) -> const fs::Volume* {
        for (const SystemArea& a : areas)
            if (a.cluster0Start == cluster0Start || areas.size() == 1) return a.volume.get();
        return nullptr;
    };
    auto& tree = state.records.tree;
    std::vector<results::TreeItem> items{tree.firstItem()};
    for (const auto& node : tree.folderNodes()) {
        if (node.self == results::kMiscellaneousSelf || node.self == results::kSignatureFilesSelf) continue;
        items.push_back(node.item);
        // A FAT folder's number is its first cluster.
        if (fat && node.self >= 2)
            for (const SystemArea& a : areas)
                if (a.cluster0Start == node.Cluster0Start || node.Cluster0Start == 0) {
                    // A node with Cluster0Start 0 does not tell its file system, so its cluster is
                    // claimed in every area.
                    const std::uint64_t first = a.sectorOf(node.self);
                    spans.push_back({first, first + a.layout.sectors});
                }
    }
    for (const results::TreeItem item : items) {
        // A stop leaves the spans incomplete; carveUnclaimedClusters tests for it again before it
        // carves an area.
        if (state.progress.stopping()) break;
        for (const results::FileRow& row : listFolderContents(reader, state, item).rows) {
            const fs::Volume* volume = volumeFor(row.entry.cluster0Start);
            if (!volume) continue;
            // A folder's entry gives its directory's clusters (exFAT, FAT).
            const auto data = volume->fileData(row.entry);
            if (!data) continue;
            // A sparse extent has no sectors on the device, so there is nothing to claim for it.
            for (const fs::DataExtent& e : data->extents)
                if (!e.sparse) spans.push_back({e.firstSector, e.firstSector + e.sectorCount});
        }
    }
    return spans;
}

// The clusters the file system's own allocation map marks in use.
void addClaimedByMap(storage::SectorReader& reader, const SystemArea& a, std::vector<SectorSpan>& spans) {
    const fs::VolumeReader device{reader.openDevice(a.target.devicePath)};
    const auto map = fs::openAllocationMap(device, a.target);
    if (!map) return;
    const std::uint64_t firstCluster = a.layout.firstCluster;
    // The division drops a partial cluster at the end: 20 data sectors at 8 per cluster make 2
    // clusters.
    const std::uint64_t endCluster = firstCluster + (a.dataEnd - a.dataFirst) / a.layout.sectors;
    for (std::uint64_t c = firstCluster; c < endCluster; c += kMapRun) {
        // The last run may be shorter: clusters 2 to 599 are asked as 256, 256 and 86.
        const std::uint64_t count = std::min(kMapRun, endCluster - c);
        const auto any = map->anyInUse(c, count);
        // Only a definite "none in use" skips the run. Without an answer its clusters are asked
        // one by one, and each that stays unknown is claimed.
        if (any && !*any) continue;
        for (std::uint64_t k = c; k < c + count; ++k) {
            const auto used = map->anyInUse(k, 1);
            // A cluster the map cannot tell about is left to the files.
            if (used.value_or(true)) spans.push_back({a.sectorOf(k), a.sectorOf(k + 1)});
        }
    }
}

results::FileRow rowOf(const signature::CarvedFile& f, const SystemArea& a) {
    results::FileRow row;
    namespace col = results::col;
    row[col::Name] = f.name;
    row[col::Type] = results::fileTypeName(f.name);
    row[col::Size] = std::to_string(f.size);
    row[col::Sector] = std::to_string(f.startSector);
    row.check = f.check;
    results::FileEntry& e = row.entry;
    e.name = f.name;
    e.size = f.size;
    e.cluster0Start = a.cluster0Start;
    e.sector = f.startSector;
    // The reverse of sectorOf, rounded down: with zeroSector 1000 and 8 sectors per cluster,
    // sector 1016 is cluster 2.
    e.firstCluster = (f.startSector - a.layout.zeroSector) / a.layout.sectors;
    // The entry carries its runs as first sector and byte count, so a file in several pieces keeps
    // all of them in order.
    for (const signature::CarvedRun& run : f.runs) e.signatureData.push_back({run.firstSector, run.bytes});
    return row;
}

}  // namespace

void carveUnclaimedClusters(storage::SectorReader& reader, DeepSearchState& state) {
    if (!state.signatureDefinitions || state.progress.stopping()) return;
    const std::vector<SystemArea> areas = areasOf(reader, state);
    if (areas.empty()) return;
    // These spans are device sectors, so what one file system's files hold is kept from carving in
    // the areas of the others as well.
    const std::vector<SectorSpan> results = claimedByResults(reader, state, areas);

    auto& progress = state.progress;
    // The carve passes are given this same progress object; the scan's own range is kept here and
    // put back after the last area.
    const std::uint64_t first = progress.firstSector, last = progress.lastSector, current = progress.currentSector;
    auto& tree = state.records.tree;
    const results::TreeItem root = tree.firstItem();
    for (std::size_t i = 0; i < areas.size() && !progress.stopping(); ++i) {
        const SystemArea& a = areas[i];
        // A copy for each area, so that the clusters one allocation map marks in use do not carry
        // over to the next area.
        std::vector<SectorSpan> claimed = results;
        addClaimedByMap(reader, a, claimed);
        claimed = mergeSpans(std::move(claimed));

        signature::CarveRequest request;
        request.devicePath = a.target.devicePath;
        request.startSector = a.dataFirst;
        request.endSector = a.dataEnd;
        request.family = signature::CarveFamily::Multi;
        request.locateOnly = true;
        // One cluster in bytes: 8 sectors of 512 bytes give 4096.
        request.fragmentBytes = a.layout.sectors * static_cast<std::uint32_t>(kSectorSize);
        request.claimed = std::move(claimed);
        std::vector<signature::CarvedFile> found;
        signature::CarveHooks hooks;
        // The hook holds a reference to found, which must outlive the pass; both live until the
        // end of this turn of the loop.
        hooks.carved = [&found](const signature::CarvedFile& f) { found.push_back(f); };
        hooks.mediaRemoved = [] { return signature::MediaAction::Cancel; };
        signature::TypeList types;
        signature::CarveCounters counters;
        signature::carvePass(reader, request, *state.signatureDefinitions, types, counters, progress, hooks);
        // An area without finds gets no folder, so the tree is left as it was.
        if (found.empty()) continue;

        results::FolderNode node;
        // The mark by which claimedByResults passes over such folders; the type folders below are
        // made from the same node and carry it too.
        node.self = static_cast<std::uint32_t>(results::kSignatureFilesSelf);
        node.Cluster0Start = a.cluster0Start;
        // The number is the area's place, not a count of folders: if only the second of two areas
        // has finds, its folder ends in "(2)".
        const std::string name = areas.size() == 1 ? std::string(results::kSignatureFilesName)
                                                   : fmt::format("{} ({})", results::kSignatureFilesName, i + 1);
        const results::TreeItem folder = tree.insertFolder(root, name, node);
        std::map<std::string, results::TreeItem> typeFolders;
        for (const signature::CarvedFile& f : found) {
            results::TreeItem& typeFolder = typeFolders[f.extension];
            // The map creates a missing entry with a default value, which has to equal kNoItem for
            // the first file of an extension to make its folder; later files reuse it.
            if (typeFolder == results::kNoItem) typeFolder = tree.insertFolder(folder, f.extension, node);
            state.records.signatureFiles.add(typeFolder, rowOf(f, a));
        }
    }
    progress.firstSector = first;
    progress.lastSector = last;
    progress.currentSector = current;
}

}  // namespace salvage::search::deep
