#pragma once
// Items of the core drive tree are known by number; 0 is no item.

#include <cstdint>

namespace salvage::storage {

using DriveItemId = std::uint32_t;
constexpr DriveItemId kNoDriveItem = 0;

}  // namespace salvage::storage
