#pragma once
// PartitionContextTable: the partitions around the target of a Deep scan,
// which travel with its scanning log. Cells are texts; columns by position.

#include <array>
#include <string_view>

#include "results/text_table.h"

namespace salvage::results {

enum PartitionContextColumn : std::size_t {
    PcDrive = 0,    // "Drive": the disk number, or "Log|" + volume path + "|" for a found file system
    PcPart,         // "Part": the row number from 1
    PcSt_Sec,       // "St_Sec": first sector
    PcEnd_Sec,      // "End_Sec": end sector, reduced to the drive's end
    PcClus0,        // "Clus0": the first sector again
    PcDrive_E_Sec,  // "Drive_E_Sec": the drive's end
    PartitionContextColumnCount
};

inline constexpr std::array<std::string_view, PartitionContextColumnCount> kPartitionContextColumns = {
    "Drive", "Part", "St_Sec", "End_Sec", "Clus0", "Drive_E_Sec"};

using PartitionContextRow = TextTable<PartitionContextColumnCount>::Row;

class PartitionContextTable : public TextTable<PartitionContextColumnCount> {};

}  // namespace salvage::results
