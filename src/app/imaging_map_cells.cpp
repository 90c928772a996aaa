#include "app/imaging_map_cells.h"

#include <algorithm>

namespace salvage::app {

MapCell cellOf(imaging::BlockStatus status) {
    switch (status) {
        case imaging::BlockStatus::Finished:
            return MapCell::Read;
        case imaging::BlockStatus::NonTried:
            return MapCell::NotTried;
        case imaging::BlockStatus::Bad:
            return MapCell::Bad;
        default:
            return MapCell::Failed;
    }
}

std::vector<MapCell> mapCells(const std::vector<imaging::MapBlock>& blocks, std::uint64_t size, std::size_t count) {
    std::vector<MapCell> cells(count, MapCell::NotTried);
    if (count == 0 || size == 0) return cells;
    // Cell i holds the bytes [i * size / count, (i + 1) * size / count); the
    // product is taken in 128 bits, a disk of petabytes times many cells
    // would overflow 64.
    const auto cellStart = [&](std::size_t i) {
        return static_cast<std::uint64_t>(static_cast<unsigned __int128>(i) * size / count);
    };
    const auto cellAt = [&](std::uint64_t pos) {
        // The cell whose range holds `pos`: the last i with cellStart(i) <= pos.
        std::size_t i = static_cast<std::size_t>(static_cast<unsigned __int128>(pos) * count / size);
        while (i + 1 < count && cellStart(i + 1) <= pos) ++i;
        while (i > 0 && cellStart(i) > pos) --i;
        return i;
    };
    std::vector<bool> touched(count, false);
    for (const imaging::MapBlock& block : blocks) {
        if (block.size == 0 || block.pos >= size) continue;
        const std::uint64_t last = std::min(block.end(), size) - 1;
        const MapCell state = cellOf(block.status);
        const std::size_t from = cellAt(block.pos);
        const std::size_t to = cellAt(last);
        for (std::size_t i = from; i <= to; ++i) {
            if (!touched[i] || state > cells[i]) cells[i] = state;
            touched[i] = true;
        }
    }
    return cells;
}

}  // namespace salvage::app
