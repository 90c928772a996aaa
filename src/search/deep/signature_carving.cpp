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

struct SystemArea {
    FatSystemRow row;
    fs::ScanTarget target;
    std::uint64_t spc = 0;
    std::uint64_t dataFirst = 0;  // the sector of cluster 2
    std::uint64_t dataEnd = 0;
};

std::vector<SystemArea> areasOf(storage::SectorReader& reader, const DeepSearchState& state) {
    std::vector<SystemArea> areas;
    for (const FatSystemRow& row : state.fileSystems.rows()) {
        SystemArea a;
        a.row = row;
        a.target = folderTarget(state, row.Cluster0Start);
        a.spc = a.target.targetParams.SPC;
        if (a.spc == 0) continue;
        const auto volume = fs::openTargetVolume(fs::VolumeReader{reader.openDevice(a.target.devicePath)}, a.target,
                                                 nullptr);
        if (!volume) continue;
        a.dataFirst = a.target.targetParams.Cluster0Start + 2 * a.spc;
        a.dataEnd = volume->dataEndSector().value_or(row.TotalSectors);
        a.dataEnd = std::min(a.dataEnd, a.target.endSector);
        if (a.dataEnd <= a.dataFirst) continue;
        areas.push_back(a);
    }
    return areas;
}

// What the files and folders of the results, and the directory clusters the
// sweep found, hold.
std::vector<SectorSpan> claimedByResults(storage::SectorReader& reader, DeepSearchState& state,
                                         const std::vector<SystemArea>& areas) {
    std::vector<SectorSpan> spans;
    const auto clusterSpan = [&](std::uint64_t cluster0Start, std::uint64_t cluster) {
        for (const SystemArea& a : areas)
            if (a.row.Cluster0Start == cluster0Start || cluster0Start == 0) {
                const std::uint64_t first = a.target.targetParams.Cluster0Start + cluster * a.spc;
                spans.push_back({first, first + a.spc});
            }
    };
    for (const auto* table : {&state.dirClusters, &state.orphanDirs})
        for (const DirClusterRow& row : table->rows()) {
            std::uint64_t spc = 1;
            for (const SystemArea& a : areas)
                if (a.row.Cluster0Start == row.Cluster0Start) spc = a.spc;
            spans.push_back({row.Sector, row.Sector + spc});
        }

    std::map<std::uint64_t, std::shared_ptr<const fs::Volume>> volumes;
    const auto volumeFor = [&](std::uint64_t cluster0Start) -> const fs::Volume* {
        auto& v = volumes[cluster0Start];
        if (!v) {
            const fs::ScanTarget t = folderTarget(state, cluster0Start);
            v = fs::openTargetVolume(fs::VolumeReader{reader.openDevice(t.devicePath)}, t, nullptr);
        }
        return v.get();
    };
    auto& tree = state.records.tree;
    std::vector<results::TreeItem> items{tree.firstItem()};
    for (const auto& node : tree.folderNodes()) {
        if (node.self == results::kMiscellaneousSelf || node.self == results::kSignatureFilesSelf) continue;
        items.push_back(node.item);
        if (node.self >= 2) clusterSpan(node.Cluster0Start, node.self);
    }
    for (const results::TreeItem item : items) {
        if (state.progress.stopping()) break;
        for (const results::FileRow& row : listFolderContents(reader, state, item).rows) {
            if (row.isFolder()) continue;
            const fs::Volume* volume = volumeFor(row.entry.cluster0Start);
            if (!volume) continue;
            const auto data = volume->fileData(row.entry);
            if (!data) continue;
            for (const fs::DataExtent& e : data->extents)
                if (!e.sparse) spans.push_back({e.firstSector, e.firstSector + e.sectorCount});
        }
    }
    return spans;
}

// The clusters the file system's own FAT marks in use.
void addClaimedByFat(storage::SectorReader& reader, const SystemArea& a, std::vector<SectorSpan>& spans) {
    const fs::VolumeReader device{reader.openDevice(a.target.devicePath)};
    const auto map = fs::openAllocationMap(device, a.target);
    if (!map) return;
    const std::uint64_t clusters = (a.dataEnd - a.dataFirst) / a.spc;
    const auto sectorOf = [&](std::uint64_t cluster) { return a.target.targetParams.Cluster0Start + cluster * a.spc; };
    for (std::uint64_t c = 2; c < clusters + 2; c += kMapRun) {
        const std::uint64_t count = std::min(kMapRun, clusters + 2 - c);
        const auto any = map->anyInUse(c, count);
        if (any && !*any) continue;
        for (std::uint64_t k = c; k < c + count; ++k) {
            const auto used = map->anyInUse(k, 1);
            // A cluster the map cannot tell about is left to the files.
            if (used.value_or(true)) spans.push_back({sectorOf(k), sectorOf(k + 1)});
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
    e.cluster0Start = a.row.Cluster0Start;
    e.sector = f.startSector;
    e.firstCluster = (f.startSector - a.target.targetParams.Cluster0Start) / a.spc;
    for (const signature::CarvedRun& run : f.runs) e.signatureData.push_back({run.firstSector, run.bytes});
    return row;
}

}  // namespace

void carveUnclaimedClusters(storage::SectorReader& reader, DeepSearchState& state) {
    if (!state.signatureDefinitions || state.progress.stopping()) return;
    const std::vector<SystemArea> areas = areasOf(reader, state);
    if (areas.empty()) return;
    const std::vector<SectorSpan> results = claimedByResults(reader, state, areas);

    auto& progress = state.progress;
    const std::uint64_t first = progress.firstSector, last = progress.lastSector, current = progress.currentSector;
    auto& tree = state.records.tree;
    const results::TreeItem root = tree.firstItem();
    for (std::size_t i = 0; i < areas.size() && !progress.stopping(); ++i) {
        const SystemArea& a = areas[i];
        std::vector<SectorSpan> claimed = results;
        addClaimedByFat(reader, a, claimed);
        claimed = mergeSpans(std::move(claimed));

        signature::CarveRequest request;
        request.devicePath = a.target.devicePath;
        request.startSector = a.dataFirst;
        request.endSector = a.dataEnd;
        request.family = signature::CarveFamily::Multi;
        request.locateOnly = true;
        request.fragmentBytes = static_cast<std::uint32_t>(a.spc * kSectorSize);
        request.claimed = std::move(claimed);
        std::vector<signature::CarvedFile> found;
        signature::CarveHooks hooks;
        hooks.carved = [&found](const signature::CarvedFile& f) { found.push_back(f); };
        hooks.mediaRemoved = [] { return signature::MediaAction::Cancel; };
        signature::TypeList types;
        signature::CarveCounters counters;
        signature::carvePass(reader, request, *state.signatureDefinitions, types, counters, progress, hooks);
        if (found.empty()) continue;

        results::FolderNode node;
        node.self = static_cast<std::uint32_t>(results::kSignatureFilesSelf);
        node.Cluster0Start = a.row.Cluster0Start;
        const std::string name = areas.size() == 1 ? std::string(results::kSignatureFilesName)
                                                   : fmt::format("{} ({})", results::kSignatureFilesName, i + 1);
        const results::TreeItem folder = tree.insertFolder(root, name, node);
        std::map<std::string, results::TreeItem> typeFolders;
        for (const signature::CarvedFile& f : found) {
            results::TreeItem& typeFolder = typeFolders[f.extension];
            if (typeFolder == results::kNoItem) typeFolder = tree.insertFolder(folder, f.extension, node);
            state.records.signatureFiles.add(typeFolder, rowOf(f, a));
        }
    }
    progress.firstSector = first;
    progress.lastSector = last;
    progress.currentSector = current;
}

}  // namespace salvage::search::deep
