#pragma once
// The coloured map of an imaging screen: the source cut into `count` equal
// cells, each showing the state of the bytes in it. A cell shows the worst
// state it holds (bad, then failed and still to be read sector by sector,
// then not tried, then read), so that one bad sector of a large disk stays
// visible however few cells there are.

#include <cstdint>
#include <vector>

#include "imaging/rescue_map.h"

namespace salvage::app {

enum class MapCell : std::uint8_t { Read, NotTried, Failed, Bad };

std::vector<MapCell> mapCells(const std::vector<imaging::MapBlock>& blocks, std::uint64_t size, std::size_t count);

// The cell state of one block state.
MapCell cellOf(imaging::BlockStatus status);

}  // namespace salvage::app
