#include "fs/fat/fat_volume.h"

#include <algorithm>

#include "common/bytes.h"
#include "fs/fat/fat_chain.h"
#include "fs/fat/fat_folder_listing.h"
#include "fs/fat/fat_sector_source.h"
#include "fs/fat/subfolder_names.h"
#include "fs/fat/volume_fat_source.h"

namespace salvage::fs {
namespace {

std::uint64_t clustersFor(std::uint64_t size, std::uint64_t clusterBytes) {
    return size / clusterBytes + (size % clusterBytes != 0 ? 1 : 0);
}

// The chain from `first` when it ends with an end-of-chain mark before
// `clustersNeeded` clusters; nullopt when it runs into a free, reserved or
// unreadable cell or a loop, or holds the clusters needed.
std::optional<std::vector<std::uint32_t>> endedChain(FatCellReader& cells, std::uint32_t first,
                                                     std::uint64_t clustersNeeded) {
    if (first < 2) return std::nullopt;
    const std::uint64_t perSector = cells.width() == FatCellWidth::Bits16 ? 256 : 128;
    const std::uint64_t bound = std::min<std::uint64_t>(clustersNeeded, std::uint64_t{cells.sectorsPerFat()} * perSector);
    std::vector<std::uint32_t> chain = walkFatChain(first, cells, {bound, {}});
    if (chain.empty() || chain.size() >= clustersNeeded) return std::nullopt;
    const auto last = cells.cell(chain.back());
    if (!last || *last < 2 || !cells.endsChain(*last)) return std::nullopt;
    return chain;
}

// True when the folder starting at `folder` is one the FAT holds: the root
// (0), or a cluster the FAT marks in use.
bool folderHeld(FatCellReader& cells, std::uint64_t folder) {
    if (folder == 0) return true;
    if (folder > UINT32_MAX) return false;
    const auto cell = cells.cell(static_cast<std::uint32_t>(folder));
    return cell && *cell != 0;
}

}  // namespace

FatVolume::FatVolume(FileSystemKind kind, const VolumeReader& device, const FatGeometry& geometry, VolumeSetup setup)
    : Volume(kind, device, std::move(setup)), geometry_(geometry) {}

std::optional<FileData> FatVolume::fileData(const results::FileEntry& entry) const {
    const FatGeometry& p = geometry_;
    const std::uint64_t clusterBytes = std::uint64_t{p.SPC} * kSectorSize;
    if (entry.size == 0 || clusterBytes == 0) return FileData{};
    const auto firstCluster = static_cast<std::uint32_t>(entry.firstCluster);
    const FatCellWidth width = kind() == FileSystemKind::Fat16 ? FatCellWidth::Bits16 : FatCellWidth::Bits32;
    const std::uint64_t clustersNeeded = clustersFor(entry.size, clusterBytes);
    const VolumeSectorSource source(*this);
    FatCellReader first(source, width, p.SPF, p.firstFAT, p.secondFAT);
    auto chain = readCompleteChain(first, firstCluster, clustersNeeded);
    if (!chain && p.secondFAT != 0) {
        FatCellReader second(source, width, p.SPF, p.secondFAT);
        chain = readCompleteChain(second, firstCluster, clustersNeeded);
    }
    if (chain) return chainData(*chain, p.Cluster0Start, p.SPC);
    // A live file whose chain ends (with its end mark) before its size: the
    // chain is all the file has, its size is damaged, and the clusters after
    // the chain are another file's or free. Only where the entry is the FAT's
    // own, in a folder the FAT holds: an entry Deep Search found, or one of a
    // folder the FAT has freed, may be older than the FAT (a volume formatted
    // again), whose chains are then another file's.
    if (!entry.deleted && setup().chainsAreTheEntries && folderHeld(first, entry.parent))
        if (auto own = endedChain(first, firstCluster, clustersNeeded))
            return chainData(*own, p.Cluster0Start, p.SPC);
    // Deleting frees a file's chain; where a contiguous read would cross
    // clusters a live file owns, the file went on in the clusters after them.
    if (entry.deleted)
        if (auto around = dataAroundLiveClusters(firstCluster, entry.size)) return around;
    return contiguousData(p.Cluster0Start + std::uint64_t{p.SPC} * firstCluster, entry.size);
}

EntryCompletion FatVolume::completeEntry(results::FileEntry&) const { return EntryCompletion::Complete; }

void FatVolume::listFolder(const FolderRequest& request, std::vector<results::FileRow>& rows) const {
    const std::uint64_t limit = setup().byteLimit;
    DeviceFatSectorSource source(device(), limit);
    FatListingContext ctx;
    ctx.source = &source;
    ctx.fileSystem = kind();
    ctx.geometry = geometry_;
    ctx.byteLimit = limit;
    ctx.volumeEndSector = request.volumeEndSector;
    ctx.knownFolder = request.knownFolder;
    ctx.rootFolderByLowHalf = request.rootFolderByLowHalf;
    ctx.columns = request.deepList ? &results::entryListColumns() : &results::fatListColumns();
    ctx.fileSystemIndex = request.fileSystemIndex;
    ctx.continueBrokenFolders = !request.deepList;
    ctx.listOversizedFiles = !request.deepList;
    ctx.hooks = request.hooks;
    const std::size_t before = rows.size();
    listFatFolder(ctx, rows, request.folderCluster);
    if (!request.hooks.entryOverwritten) return;
    for (std::size_t i = before; i < rows.size(); ++i) {
        results::FileRow& row = rows[i];
        if (!row.entry.deleted || row.entry.size == 0) continue;
        row.overwritten = request.hooks.entryOverwritten(row.entry);
        row.entry.overwritten = row.overwritten;
    }
}

void FatVolume::readSubfolderNames(const SubfolderRequest& request, const SubfolderSink& found) const {
    if (geometry_.SPC == 0) return;
    DeviceFatSectorSource source(device(), setup().byteLimit);
    SubfolderNamingContext ctx;
    ctx.source = &source;
    ctx.fileSystem = kind();
    ctx.geometry = geometry_;
    ctx.knownFolder = request.knownFolder;
    ctx.hooks = request.hooks;
    ctx.cells = request.cells;
    readSubfoldersFromDirectory(ctx, request.folderCluster, found);
}

std::optional<std::uint64_t> FatVolume::clusterZeroSector() const { return geometry_.Cluster0Start; }

std::optional<std::uint64_t> FatVolume::clusterAreaEnd() const {
    return cellAreaEnd(geometry_.SPF, kind() == FileSystemKind::Fat16 ? 256 : 128);
}

}  // namespace salvage::fs
