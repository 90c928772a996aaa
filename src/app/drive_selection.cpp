#include "app/drive_selection.h"

namespace salvage::app {

SelectionAction decideSelection(const SelectionGuards& g, DriveItemKind kind) {
    if (g.partitionSearchRunning || g.afterListingSearchRunning || g.populateRunning) return SelectionAction::Ignore;
    if (g.scanRunning) return SelectionAction::ClearAndIgnore;
    if (kind == DriveItemKind::None) return SelectionAction::Ignore;
    if (g.holdsResults) return SelectionAction::ResultsSelection;
    if (g.signatureResults) return SelectionAction::Ignore;
    switch (kind) {
        case DriveItemKind::PhysicalDrives:
            return SelectionAction::ShowDiskTable;
        case DriveItemKind::LogicalDrives:
            return SelectionAction::ShowVolumeTable;
        case DriveItemKind::MyComputer:
            return SelectionAction::ShowPlaceholder;
        case DriveItemKind::Partition:
            return SelectionAction::ShowPartitionDetails;
        case DriveItemKind::Recognised:
            return SelectionAction::ShowFoundFileSystem;
        case DriveItemKind::Disk:
            return SelectionAction::ShowDiskDetails;
        case DriveItemKind::LogicalDrive:
            return SelectionAction::ShowLogicalDetails;
        case DriveItemKind::None:
            break;
    }
    return SelectionAction::Ignore;
}

std::string selectionKindText(DriveItemKind kind) { return std::string(selectionKindName(kind)); }

int imageOf(DriveItemKind kind, bool removableMedia, int currentImage) {
    using namespace storage;
    switch (kind) {
        case DriveItemKind::MyComputer:
            return kImageComputer;
        case DriveItemKind::LogicalDrives:
            return kImageLogicalRoot;
        case DriveItemKind::PhysicalDrives:
            return kImageDisk;
        case DriveItemKind::Recognised:
        case DriveItemKind::Partition:
            return kImagePartition;
        case DriveItemKind::Disk:
            return removableMedia ? kImageDisk : kImageVolume;
        case DriveItemKind::LogicalDrive:
            return currentImage;
        case DriveItemKind::None:
            break;
    }
    return kImageVolume;
}

}  // namespace salvage::app
