// FAT directory entries with long-name assembly: the input is a run of
// directory sectors (sector N at byte N × 512; a short last sector is
// padded with zeros). Every entry of every sector is decoded with the
// long-name walk reaching back into the sectors before it, once through the
// disk order and once through the directory trail a listing keeps.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fs/fat/directory_trail.h"
#include "fs/fat/fat_entry.h"
#include "fs/fat/fat_sector_source.h"
#include "input_sectors.h"

namespace {

using namespace salvage;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputSectors sectors(data, size);
    const fs::SectorFetch diskOrder = [&sectors](std::uint64_t n, std::span<std::uint8_t, 512> out) {
        return sectors.read(n, 1, out.data());
    };
    fs::DirectorySectorTrail trail(sectors);
    const fs::SectorFetch trailFetch = trail.fetch();

    fs::EntryFilter everything;
    fs::EntryFilter folders;
    folders.foldersOnly = true;
    fs::EntryFilter files;
    files.filesOnly = true;
    files.byteLimit = 1u << 20;

    std::array<std::uint8_t, 512> sector{};
    for (std::uint64_t n = 0; n < sectors.count(); ++n) {
        trail.enter(n);
        sectors.read(n, 1, sector.data());
        const fs::SectorSpan span(sector);
        for (unsigned i = 0; i < fs::kFatEntriesPerSector; ++i) {
            const fs::DecodedEntry a = fs::decodeFatEntry(span, i, n, everything, diskOrder);
            if (a.entry) (void)fs::applyShortExtension(a.entry->displayName, a.entry->shortName);
            (void)fs::decodeFatEntry(span, i, n, folders, trailFetch);
            (void)fs::decodeFatEntry(span, i, n, files);
            (void)fs::assembleLongName(span, i * fs::kFatEntrySize, n, diskOrder);
        }
    }
    return 0;
}
