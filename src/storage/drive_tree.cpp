#include "storage/drive_tree.h"

#include <algorithm>

#include "storage/fs_names.h"

namespace salvage::storage {

DriveTree::DriveTree() { rebuild(); }

void DriveTree::rebuild() {
    std::lock_guard lock(mutex_);
    items_.clear();
    selected_ = kNoDriveItem;
    root_ = insertLocked(kNoDriveItem, "My Computer", kImageComputer, DriveItemKind::MyComputer, -1);
    physical_ = insertLocked(root_, "Physical Drives", kImageDisk, DriveItemKind::PhysicalDrives, -1);
    logical_ = insertLocked(root_, "Logical Drives", kImageLogicalRoot, DriveItemKind::LogicalDrives, -1);
    items_[root_].expanded = true;
}

DriveItemId DriveTree::root() const {
    std::lock_guard lock(mutex_);
    return root_;
}
DriveItemId DriveTree::physicalDrives() const {
    std::lock_guard lock(mutex_);
    return physical_;
}
DriveItemId DriveTree::logicalDrives() const {
    std::lock_guard lock(mutex_);
    return logical_;
}

DriveItemId DriveTree::insertLocked(DriveItemId parent, const std::string& text, int image, DriveItemKind kind,
                                    int diskNumber) {
    if (parent != kNoDriveItem && !items_.count(parent)) return kNoDriveItem;
    const DriveItemId id = nextId_++;
    DriveTreeItem item;
    item.id = id;
    item.parent = parent;
    item.text = text;
    item.image = image;
    item.kind = kind;
    item.diskNumber = diskNumber;
    items_.emplace(id, std::move(item));
    if (parent != kNoDriveItem) items_[parent].children.push_back(id);
    return id;
}

DriveItemId DriveTree::insertDisk(int diskNumber, const std::string& text) {
    std::lock_guard lock(mutex_);
    return insertLocked(physical_, text, kImageDisk, DriveItemKind::Disk, diskNumber);
}

DriveItemId DriveTree::insertLogicalDrive(int diskNumber, const std::string& text) {
    std::lock_guard lock(mutex_);
    return insertLocked(logical_, text, kImageVolume, DriveItemKind::LogicalDrive, diskNumber);
}

DriveItemId DriveTree::insertRecognised(DriveItemId drive, const std::string& text) {
    std::lock_guard lock(mutex_);
    auto it = items_.find(drive);
    if (drive == kNoDriveItem || it == items_.end()) return kNoDriveItem;
    return insertLocked(drive, text, kImagePartition, DriveItemKind::Recognised, it->second.diskNumber);
}

void DriveTree::expand(DriveItemId id) {
    std::lock_guard lock(mutex_);
    if (auto it = items_.find(id); it != items_.end()) it->second.expanded = true;
}

void DriveTree::setInfo(DriveItemId id, DriveInfo info) {
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    if (it == items_.end()) return;
    // Overwrites whatever id the caller left in the record, so the info always points at its own
    // item.
    info.treeItem = id;
    // Each call stores a new constant record. A reader holding the pointer from an earlier info()
    // call keeps the old one, unchanged, without the lock.
    it->second.info = std::make_shared<const DriveInfo>(std::move(info));
}

void DriveTree::setNote(DriveItemId id, const std::string& note, NotePlace place) {
    std::string clean = note;
    // The cast matters where char is signed: bytes from 0x80 up would be negative, pass the test
    // below 0x20 and turn UTF-8 names into question marks.
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    if (it == items_.end()) return;
    it->second.note = std::move(clean);
    it->second.notePlace = place;
}

std::string DriveTree::displayText(const DriveTreeItem& item) {
    if (item.note.empty()) return item.text;
    constexpr const char* kDash = " \u2014 ";
    return item.notePlace == NotePlace::Before ? item.note + kDash + item.text : item.text + kDash + item.note;
}

// Works on the copy that item() returns and must not lock by itself, since item() takes the mutex.
std::string DriveTree::displayText(DriveItemId id) const {
    const auto found = item(id);
    return found ? displayText(*found) : std::string();
}

void DriveTree::sortChildrenByText(DriveItemId parent) {
    std::lock_guard lock(mutex_);
    auto it = items_.find(parent);
    if (it == items_.end()) return;
    auto& kids = it->second.children;
    // Compares texts byte by byte, so "(Disk10 - " comes before "(Disk2 - " within one media kind.
    // Equal texts keep their order, and notes play no part.
    std::stable_sort(kids.begin(), kids.end(),
                     [this](DriveItemId a, DriveItemId b) { return items_.at(a).text < items_.at(b).text; });
}

// Returns a snapshot; later changes to the tree do not show in it.
std::optional<DriveTreeItem> DriveTree::item(DriveItemId id) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

std::vector<DriveItemId> DriveTree::children(DriveItemId parent) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(parent);
    return it == items_.end() ? std::vector<DriveItemId>{} : it->second.children;
}

std::string DriveTree::text(DriveItemId id) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    return it == items_.end() ? std::string() : it->second.text;
}

std::shared_ptr<const DriveInfo> DriveTree::info(DriveItemId id) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second.info;
}

// Needs mutex_ held. A partition goes up through its disk and "Physical Drives" to "My Computer",
// which makes 3. An unknown id gives 0, the same as the root.
int DriveTree::depthLocked(DriveItemId id) const {
    int depth = 0;
    // Items form a tree built only by insert, so the walk ends at the root;
    // the bound guards against a broken link all the same.
    for (auto it = items_.find(id); it != items_.end() && it->second.parent != kNoDriveItem && depth < 64;
         it = items_.find(it->second.parent))
        ++depth;
    return depth;
}

int DriveTree::depth(DriveItemId id) const {
    std::lock_guard lock(mutex_);
    return depthLocked(id);
}

DriveItemKind DriveTree::kind(DriveItemId id) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    return it == items_.end() ? DriveItemKind::None : it->second.kind;
}

std::optional<int> DriveTree::diskNumber(DriveItemId id) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    if (it == items_.end() || it->second.diskNumber < 0) return std::nullopt;
    return it->second.diskNumber;
}

DriveItemId DriveTree::findDiskItem(int diskNumber, DriveItemId parent) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(parent);
    if (it == items_.end()) return kNoDriveItem;
    for (DriveItemId child : it->second.children) {
        const DriveTreeItem& c = items_.at(child);
        if (c.kind == DriveItemKind::Disk && c.diskNumber == diskNumber) return child;
    }
    return kNoDriveItem;
}

DriveItemId DriveTree::addPartitionItem(std::uint32_t numberFromOne, std::string_view fileSystem, DriveItemId parent) {
    std::lock_guard lock(mutex_);
    if (parent == kNoDriveItem) parent = selected_;
    auto it = items_.find(parent);
    if (it == items_.end() || it->second.kind == DriveItemKind::Partition) return kNoDriveItem;
    const DriveItemId id = insertLocked(parent, partitionItemText(numberFromOne, fileSystem), kImagePartition,
                                        DriveItemKind::Partition, it->second.diskNumber);
    DriveTreeItem& added = items_[id];
    added.partitionNumber = numberFromOne;
    added.fileSystem = std::string(fileSystem);
    added.expanded = true;
    return id;
}

void DriveTree::select(DriveItemId id) {
    std::lock_guard lock(mutex_);
    // An unknown id clears the selection instead of keeping the previous one.
    selected_ = items_.count(id) ? id : kNoDriveItem;
}

DriveItemId DriveTree::selected() const {
    std::lock_guard lock(mutex_);
    return selected_;
}

}  // namespace salvage::storage
