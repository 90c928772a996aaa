#pragma once
// What kind of drive-tree item a selection, and the scan target made from
// it, stands for. Logs and the command line's output carry it as text
// ("Hard Disk", "part", "Logical", "Recognised", ...).

#include <string_view>

namespace salvage {

enum class SelectionKind {
    None,            // nothing selected; also what an older log's missing header text gives
    MyComputer,      // "My Computer"
    PhysicalDrives,  // "Physical Drives"
    LogicalDrives,   // "Logical Drives"
    HardDisk,        // "Hard Disk": a whole disk
    Partition,       // "part": a listed partition
    Logical,         // "Logical": a logical drive read through its own device
    Recognised,      // "Recognised": a file system the partition search found
};

// The text of a kind; empty for None.
std::string_view selectionKindName(SelectionKind kind);

// The kind a text stands for; None for any other text.
SelectionKind selectionKindFromName(std::string_view name);

}  // namespace salvage
