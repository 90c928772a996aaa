#include "fs/fat/subfolder_names.h"

#include <array>
#include <string>

#include "common/bytes.h"
#include "fs/fat/directory_trail.h"

namespace salvage::fs {

SectorSubfolders readSubfolderNames(SectorSpan sector, std::uint64_t sectorNumber, const SectorFetch& fetch) {
    SectorSubfolders out;
    const EntryFilter folders{.foldersOnly = true, .filesOnly = false, .byteLimit = UINT64_MAX};
    for (unsigned i = 0; i < kFatEntriesPerSector; ++i) {
        const DecodedEntry decoded = decodeFatEntry(sector, i, sectorNumber, folders, fetch);
        if (decoded.endOfDirectory) {
            out.endOfDirectory = true;
            break;
        }
        if (decoded.entry && !decoded.entry->displayName.empty())
            out.folders.push_back({decoded.entry->firstCluster, decoded.entry->displayName, decoded.entry->deleted});
    }
    return out;
}

void readSubfoldersFromDirectory(const SubfolderNamingContext& ctx, std::uint32_t folderCluster,
                                 const SubfolderSink& found) {
    if (!ctx.source) return;
    const auto chain =
        ctx.cells ? walkFatChain(folderCluster, *ctx.cells,
                                 {std::uint64_t{ctx.geometry.SPF} * (kSectorSize / 4), ctx.knownFolder})
                  : getFatChain(folderCluster, ctx.fileSystem, ctx.geometry.SPF, ctx.geometry.firstFAT, *ctx.source,
                                ctx.knownFolder, ctx.geometry.secondFAT);
    std::array<std::uint8_t, kSectorSize> sector{};
    DirectorySectorTrail trail(*ctx.source);
    const SectorFetch fetch = trail.fetch();
    for (std::uint32_t cluster : chain) {
        const std::uint64_t first = ctx.geometry.Cluster0Start + std::uint64_t{cluster} * ctx.geometry.SPC;
        for (std::uint32_t s = 0; s < ctx.geometry.SPC; ++s) {
            if (ctx.hooks.isCancelled()) return;
            trail.enter(first + s);
            if (!ctx.source->read(first + s, 1, sector.data())) continue;
            const SectorSubfolders read = readSubfolderNames(SectorSpan(sector), first + s, fetch);
            found(read.folders);
            if (read.endOfDirectory) return;
        }
    }
}

}  // namespace salvage::fs
