#pragma once
// The areas of an image that hold no data of its source, from the image's
// map: every block not rescued (bad, failed and not yet trimmed or scraped,
// or never tried), in the 512-byte units the unreadable ranges count in,
// widened to whole units.

#include <vector>

#include "imaging/rescue_map.h"
#include "storage/unreadable_ranges.h"

namespace salvage::imaging {

std::vector<storage::UnreadableRange> unreadableRanges(const RescueMap& map);

}  // namespace salvage::imaging
