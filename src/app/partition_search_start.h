#pragma once
// The decisions of "Search More Partitions" on a search screen, without a
// window: which selection it works on, what it refuses and with which
// message, the disk it hands to the search, the texts the screen shows while
// it runs and when it ends, and what the details list shows of a disk that
// still has no partition afterwards.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/drive_details.h"
#include "app/prompt.h"
#include "search/partitions/automatic_search.h"
#include "search/partitions/partition_search.h"
#include "storage/drive_info.h"
#include "storage/drive_tree.h"

namespace salvage::app {

// "No physical storage area found in Disk(Disk - <disk>).\n\nIf you have
// connected your storage using any usb hub or extension, ..."
std::string noStorageAreaText(int disk);

// The same for a logical drive: "No physical storage area found in
// Drive(Drive - <drive> ).\n\n..."
std::string noStorageAreaInDriveText(const std::string& drive);

// A listed partition or a found file system hands the command to its parent
// item (the disk or the logical drive), which is selected first.
bool partitionSearchGoesToParent(DriveItemKind kind);

// What the command looks at, for the item it works on (after the move to
// the parent).
struct PartitionSearchCheck {
    // A scan, a log load, a drive listing or a partition search of the
    // screen runs: the command does nothing.
    bool screenBusy = false;
    DriveItemKind selection = DriveItemKind::None;
    int diskNumber = -1;
    // The last sector the screen would scan to; a screen without sector
    // fields gives the disk's total sectors.
    std::uint64_t endSector = 0;
    std::string capacity;  // the disk's "4. Capacity(size) :" row
    // The screen also searches inside logical drives (Deep Search).
    bool logicalDrives = false;
    std::string driveName;  // the logical drive's name, for its message
};

enum class PartitionSearchAction {
    Nothing,             // quietly
    Refuse,              // the verdict's message, nothing starts
    AskMode,             // the mode dialog, then the search
    SearchLogicalDrive,  // the search inside the logical drive, without a mode
};

struct PartitionSearchVerdict {
    PartitionSearchAction action = PartitionSearchAction::Nothing;
    std::string message;  // for Refuse
};

// The checks of the command: every screen searches disks; Deep Search also
// searches inside logical drives.
PartitionSearchVerdict checkPartitionSearch(const PartitionSearchCheck& check);

// The mode the dialog's radio buttons choose: the hidden standard button
// the cylinder scan, else Advanced, else Standard; None when none is on.
search::partitions::PartitionScanMode searchModeOfChoice(bool hiddenStandard, bool advanced, bool standard);

// The disk the search reads, from the details of its tree item (total
// sectors and geometry as the details list shows them).
search::partitions::PartitionSearchDisk partitionSearchDisk(const storage::DriveInfo& info, int disk,
                                                            storage::DriveItemId item);

// The result of a search inside logical drive `drive`: "Found N more
// partitions in selected Drive ( Drive - <drive> )" or "No more partitions
// found in selected Drive ( Drive - <drive> )", captioned with the program's
// title.
PromptRequest logicalDriveSearchResultPrompt(std::size_t found, const std::string& drive,
                                             const std::string& productTitle);

// The search a Basic or Deep scan of disk `disk` starts for itself when the
// disk holds no boot sector: in the mode last chosen in the mode dialog
// (none before the first choice), only for a disk with no partition under
// it, and only on the screen's first scan.
struct AutomaticSearchSelection {
    std::shared_ptr<const storage::DriveInfo> info;  // the disk's details
    int disk = -1;
    storage::DriveItemId item = storage::kNoDriveItem;
    bool hasPartitions = false;
    std::uint32_t searchModeCode = 0;
    std::uint64_t scansBefore = 0;
};
search::partitions::AutomaticSearch automaticSearchOf(const AutomaticSearchSelection& selection,
                                                      search::partitions::PartitionParamsFn params);

// The progress text beside the bar: "<position> / <total> sectors", or
// "<position> / <total> reading" for the cylinder scan, which counts
// cylinders.
std::string partitionProgressText(search::partitions::PartitionScanMode mode, std::uint64_t position,
                                  std::uint64_t total);

// The message a finished search ends with: the result text in a box without
// a caption, information icon, OK.
PromptRequest partitionSearchResultPrompt(std::size_t found, int disk, const std::string& productTitle);

// Whether a drive listing goes on with the search of its removable disks
// that have no partition: only when no scanning log is pending and at least
// one listed disk qualifies.
bool afterListingSearchDue(const storage::DriveState& drives, bool logPending);

// After that search the selection is refreshed (its parent selected, then
// it again) when the item selected is a partition.
bool refreshesSelectionAfterListingSearch(DriveItemKind selected);

// A disk without any partition shown as one: the seven partition rows for
// sectors 0 to its total, typed by the size guess, and the caption the
// selection is known by ("Partition - 1 ( <type> )", or "Unknown
// Partition").
struct WholeDiskDetails {
    DetailsTable table;
    std::string caption;
};
WholeDiskDetails wholeDiskDetails(int disk, std::uint64_t totalSectors, const std::string& modeName);

}  // namespace salvage::app
