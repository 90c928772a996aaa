#pragma once
// The drive tree without widgets: "My Computer" with "Physical Drives" (disks
// and their partitions) and "Logical Drives". Each disk and logical-drive
// item carries its DriveInfo. A front end shows it; the listing fills it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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

enum class DriveItemKind { None, MyComputer, PhysicalDrives, LogicalDrives, Disk, Partition, LogicalDrive, Recognised };

// Where a note stands beside an item's text when the tree is shown.
enum class NotePlace { Before, After };

struct DriveTreeItem {
    DriveItemId id = kNoDriveItem;
    DriveItemId parent = kNoDriveItem;
    std::string text;
    // Shown beside the text, never part of it: an image's file name, a
    // partition's volume label. The text stays what the rules that read
    // disk numbers, file systems and kinds from it expect.
    std::string note;
    NotePlace notePlace = NotePlace::After;
    int image = 0;
    bool expanded = false;
    std::vector<DriveItemId> children;
    std::shared_ptr<const DriveInfo> info;
};

class DriveTree {
public:
    DriveTree();

    // Deletes every item and inserts the three roots again.
    void rebuild();

    DriveItemId root() const;
    DriveItemId physicalDrives() const;
    DriveItemId logicalDrives() const;

    // Inserts a last child. Returns its id (kNoDriveItem for an unknown parent).
    DriveItemId insert(DriveItemId parent, const std::string& text, int image);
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

    // The child of `parent` whose text holds " (Disk%d - ".
    DriveItemId findDiskItem(int diskNumber, DriveItemId parent) const;

    // A partition item under a disk item (under the selected item when
    // `parent` is none), expanded; nothing when the parent's own text holds
    // "Partition". Returns the new item or kNoDriveItem.
    DriveItemId addPartitionItem(const std::string& text, DriveItemId parent);

    void select(DriveItemId id);
    DriveItemId selected() const;

private:
    DriveItemId insertLocked(DriveItemId parent, const std::string& text, int image);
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
