#pragma once
// PartitionContextRow: one partition around the target of a Deep scan, as
// its scanning log keeps it (the log's PartitionContextTable). The fields
// carry the table's column names.

#include <cstdint>
#include <string>

namespace salvage::results {

struct PartitionContextRow {
    // "Drive": the disk number; for a file system found inside a logical
    // drive, the drive's volume path instead ("Log|" + path + "|" in the log).
    std::uint32_t Drive = 0;
    std::string driveVolumePath;
    std::uint32_t Part = 0;         // the row number from 1
    std::uint64_t St_Sec = 0;       // first sector
    std::uint64_t End_Sec = 0;      // end sector, reduced to the drive's end
    std::uint64_t Clus0 = 0;        // the first sector again
    std::uint64_t Drive_E_Sec = 0;  // the drive's end

    bool operator==(const PartitionContextRow&) const = default;
};

}  // namespace salvage::results
