#pragma once
// The drive tree without widgets: "My Computer" with "Physical Drives" (disks
// and their partitions) and "Logical Drives". Every item carries its kind and
// the disk it stands for or lies on; each disk and logical-drive item also
// carries its DriveInfo. A front end shows it; the listing fills it. The
// texts are labels only: no rule reads a kind or a number from them.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/drive_item_kind.h"
#include "storage/drive_info.h"
#include "storage/drive_item_id.h"

namespace salvage::storage {

// Image indexes of the items.
enum DriveImage : int {
    kImageComputer = 0,
    kImageLogicalRoot = 1,
    kImagePartition = 2,
    kImageDisk = 3,
    kImageVolume = 4
};

// Where a note stands beside an item's text when the tree is shown.
enum class NotePlace { Before, After };

struct DriveTreeItem {
    DriveItemId id = kNoDriveItem;
    DriveItemId parent = kNoDriveItem;
    std::string text;
    // Shown beside the text, never part of it: an image's file name, a
    // partition's volume label.
    std::string note;
    NotePlace notePlace = NotePlace::After;
    int image = 0;
    bool expanded = false;
    std::vector<DriveItemId> children;
    std::shared_ptr<const DriveInfo> info;
    DriveItemKind kind = DriveItemKind::None;
    // The disk a disk item stands for, or the one its partition, logical
    // drive or found file system lies on; -1 for the three roots and for a
    // logical drive on no listed disk.
    int diskNumber = -1;
    // A partition item's number, counted from 1 as its text shows it, and
    // its file-system name; 0 and empty for every other item.
    std::uint32_t partitionNumber = 0;
    std::string fileSystem;
};

class DriveTree {
public:
    DriveTree();

    // Deletes every item and inserts the three roots again.
    void rebuild();

    DriveItemId root() const;
    DriveItemId physicalDrives() const;
    DriveItemId logicalDrives() const;

    // A disk item, last under "Physical Drives".
    DriveItemId insertDisk(int diskNumber, const std::string& text);
    // A logical-drive item, last under "Logical Drives"; `diskNumber` is the
    // disk that holds the volume.
    DriveItemId insertLogicalDrive(int diskNumber, const std::string& text);
    // A file system the partition search found on a drive, last under its
    // item and on the same disk. kNoDriveItem for an unknown drive.
    DriveItemId insertRecognised(DriveItemId drive, const std::string& text);
    void expand(DriveItemId id);
    void setInfo(DriveItemId id, DriveInfo info);
    // A note read from outside (a file name, a volume label): control
    // characters become "?"; an empty note shows nothing.
    void setNote(DriveItemId id, const std::string& note, NotePlace place);
    // The text as the tree shows it: "note — text" or "text — note".
    std::string displayText(DriveItemId id) const;
    void sortChildrenByText(DriveItemId parent);

    std::optional<DriveTreeItem> item(DriveItemId id) const;
    static std::string displayText(const DriveTreeItem& item);
    std::vector<DriveItemId> children(DriveItemId parent) const;
    std::string text(DriveItemId id) const;
    std::shared_ptr<const DriveInfo> info(DriveItemId id) const;

    // Steps up to the root ("My Computer" has depth 0).
    int depth(DriveItemId id) const;
    DriveItemKind kind(DriveItemId id) const;

    // The item's disk number; nothing for an item without one.
    std::optional<int> diskNumber(DriveItemId id) const;

    // The disk item of `parent` for disk `diskNumber`.
    DriveItemId findDiskItem(int diskNumber, DriveItemId parent) const;

    // Partition `numberFromOne` of `fileSystem` ("Partition - N ( FS )")
    // under a disk item (under the selected item when `parent` is none),
    // expanded; nothing under a partition item. Returns the new item or
    // kNoDriveItem.
    DriveItemId addPartitionItem(std::uint32_t numberFromOne, std::string_view fileSystem, DriveItemId parent);

    void select(DriveItemId id);
    DriveItemId selected() const;

private:
    DriveItemId insertLocked(DriveItemId parent, const std::string& text, int image, DriveItemKind kind,
                             int diskNumber);
    int depthLocked(DriveItemId id) const;

    mutable std::mutex mutex_;
    std::unordered_map<DriveItemId, DriveTreeItem> items_;
    DriveItemId nextId_ = 1;
    DriveItemId root_ = kNoDriveItem;
    DriveItemId physical_ = kNoDriveItem;
    DriveItemId logical_ = kNoDriveItem;
    DriveItemId selected_ = kNoDriveItem;
};

}  // namespace salvage::storage
