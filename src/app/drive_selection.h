#pragma once
// What a change of selection in a screen's tree does: ignored while some
// workers run, handed to the results side once the screen holds results,
// otherwise one of the drive displays by the kind of item.

#include <string>

#include "common/drive_item_kind.h"
#include "storage/drive_tree.h"

namespace salvage::app {

struct SelectionGuards {
    bool partitionSearchRunning = false;  // or being stopped
    bool afterListingSearchRunning = false;
    bool populateRunning = false;
    bool scanRunning = false;       // the Basic scan, or the Deep scan or rebuild
    bool holdsResults = false;      // Basic and Deep: scanCount above 0
    bool signatureResults = false;  // Photo and signature screens holding results
};

enum class SelectionAction {
    Ignore,
    ClearAndIgnore,  // nothing selected afterwards
    ResultsSelection,
    ShowDiskTable,
    ShowVolumeTable,
    ShowPlaceholder,
    ShowPartitionDetails,
    ShowFoundFileSystem,
    ShowDiskDetails,
    ShowLogicalDetails,
};

SelectionAction decideSelection(const SelectionGuards& guards, DriveItemKind kind);

// The text of an item kind: "My Computer", "Physical Drives", "Logical
// Drives", "Hard Disk", "part", "Logical", "Recognised"; empty for none.
std::string selectionKindText(DriveItemKind kind);

// The image an item gets when the Basic screen re-applies the images after
// a refresh or Back: "My Computer" 0, "Logical Drives" 1, "Physical Drives"
// 3, a found file system 2, a removable disk 3, a partition 2; a logical
// drive keeps its image; anything else (the other disks) 4.
int imageOf(DriveItemKind kind, bool removableMedia, int currentImage);

}  // namespace salvage::app
