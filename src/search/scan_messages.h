#pragma once
// The texts a scan hands to whatever shows it, set by the scan itself.

namespace salvage::search::msg {

inline constexpr const char* UnableToCalculateParams =
    "Unable to calculate partition parameters.\n\nPlease select the partition from the list of Logical Drive or "
    "click on 'Search more Partitions' in case of deleted or missing Drives.";

}  // namespace salvage::search::msg
