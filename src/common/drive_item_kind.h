#pragma once
// What kind of drive-tree item a selection stands for, and with it the scan
// target made from it. Logs and the command line's output carry a target's
// kind as text ("Hard Disk", "part", "Logical", "Recognised", ...).

#include <string_view>

namespace salvage {

enum class DriveItemKind {
    None,            // nothing selected; also what an older log's missing header text gives
    MyComputer,      // "My Computer"
    PhysicalDrives,  // "Physical Drives"
    LogicalDrives,   // "Logical Drives"
    Disk,            // "Hard Disk": a whole disk
    Partition,       // "part": a listed partition, or a logical drive read on its disk
    LogicalDrive,    // "Logical": a logical drive (as a target: read through its own device)
    Recognised,      // "Recognised": a file system the partition search found
};

// The text of a kind; empty for None.
std::string_view selectionKindName(DriveItemKind kind);

// The kind a text stands for; None for any other text.
DriveItemKind selectionKindFromName(std::string_view name);

}  // namespace salvage
