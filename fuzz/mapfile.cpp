// The imaging map's file: any text is read as a mapfile; a map that is
// accepted must hold its own rules (blocks sorted, touching, covering its
// size, neighbours of one status merged), must read back the same from the
// text it is written as, and must give unreadable ranges inside the source.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "imaging/map_unreadable.h"
#include "imaging/mapfile_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvage::imaging;
    const MapfileParse parsed = parseMapfile(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed.map) return 0;
    const RescueMap& map = *parsed.map;

    std::uint64_t end = 0;
    const MapBlock* previous = nullptr;
    for (const MapBlock& block : map.blocks()) {
        if (block.pos != end || block.size == 0) std::abort();
        if (previous && previous->status == block.status) std::abort();
        end = block.end();
        previous = &block;
    }
    if (end != map.size()) std::abort();

    const MapfileParse again = parseMapfile(formatMapfile(map, MapfileHeader{"salvage-cli image x --out y", "", ""}));
    if (!again.map || !again.map->sameBlocks(map) || again.map->phase != map.phase ||
        again.map->currentPos != map.currentPos)
        std::abort();

    const std::uint64_t sectors = map.size() / 512 + (map.size() % 512 != 0 ? 1 : 0);
    for (const auto& range : unreadableRanges(map))
        if (range.count == 0 || range.firstSector + range.count > sectors) std::abort();
    return 0;
}
