#include "app/drive_selection.h"

namespace salvage::app {

using storage::DriveItemKind;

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

SelectionKind selectionKindOf(DriveItemKind kind) {
    switch (kind) {
        case DriveItemKind::MyComputer:
            return SelectionKind::MyComputer;
        case DriveItemKind::PhysicalDrives:
            return SelectionKind::PhysicalDrives;
        case DriveItemKind::LogicalDrives:
            return SelectionKind::LogicalDrives;
        case DriveItemKind::Disk:
            return SelectionKind::HardDisk;
        case DriveItemKind::Partition:
            return SelectionKind::Partition;
        case DriveItemKind::LogicalDrive:
            return SelectionKind::Logical;
        case DriveItemKind::Recognised:
            return SelectionKind::Recognised;
        case DriveItemKind::None:
            break;
    }
    return SelectionKind::None;
}

std::string selectionKindText(DriveItemKind kind) { return std::string(selectionKindName(selectionKindOf(kind))); }

int imageByText(const std::string& text, bool childOfLogicalDrives, int currentImage) {
    using namespace storage;
    const auto has = [&text](const char* part) { return text.find(part) != std::string::npos; };
    if (text == "My Computer") return kImageComputer;
    if (text == "Logical Drives") return kImageLogicalRoot;
    if (text == "Physical Drives") return kImageDisk;
    if (has("Recognised")) return kImagePartition;
    if (has("Media")) return kImageDisk;
    if (has("Partition")) return kImagePartition;
    if (childOfLogicalDrives) return currentImage;
    return kImageVolume;
}

}  // namespace salvage::app
