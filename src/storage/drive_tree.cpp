/*
 * Keeps the drive tree as a map from id to item, where each item names its parent and its children
 * by id. Methods that touch the map take mutex_, which is not recursive; insertLocked and
 * depthLocked expect the caller to hold it already. Ids keep counting up across rebuilds, so an id
 * from before a rebuild finds nothing instead of a different item. What an item is gets worked out
 * from its text and depth, not from a stored kind, so the texts must keep their form.
 */
#include "storage/drive_tree.h"

#include <algorithm>

namespace salvage::storage {

DriveTree::DriveTree() { rebuild(); }

void DriveTree::rebuild() {
    std::lock_guard lock(mutex_);
    items_.clear();
    selected_ = kNoDriveItem;
    // Goes through insertLocked because insert refuses an item without a parent, and because the
    // lock is already held.
    root_ = insertLocked(kNoDriveItem, "My Computer", kImageComputer);
    physical_ = insertLocked(root_, "Physical Drives", kImageDisk);
    logical_ = insertLocked(root_, "Logical Drives", kImageLogicalRoot);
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

// Needs mutex_ held. An unknown parent is refused before an id is used up; otherwise the item and
// the parent's link to it are made together, so child ids always exist in the map.
DriveItemId DriveTree::insertLocked(DriveItemId parent, const std::string& text, int image) {
    if (parent != kNoDriveItem && !items_.count(parent)) return kNoDriveItem;
    const DriveItemId id = nextId_++;
    DriveTreeItem item;
    item.id = id;
    item.parent = parent;
    item.text = text;
    item.image = image;
    items_.emplace(id, std::move(item));
    if (parent != kNoDriveItem) items_[parent].children.push_back(id);
    return id;
}

DriveItemId DriveTree::insert(DriveItemId parent, const std::string& text, int image) {
    std::lock_guard lock(mutex_);
    // Keeps callers from adding a second item without a parent beside "My Computer".
    if (parent == kNoDriveItem) return kNoDriveItem;
    return insertLocked(parent, text, image);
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

// The three fixed texts are tested first and decide at any depth. Below them the depth and the
// parent's text decide.
DriveItemKind DriveTree::kind(DriveItemId id) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    if (it == items_.end()) return DriveItemKind::None;
    const std::string& t = it->second.text;
    if (t == "My Computer") return DriveItemKind::MyComputer;
    if (t == "Physical Drives") return DriveItemKind::PhysicalDrives;
    if (t == "Logical Drives") return DriveItemKind::LogicalDrives;
    // Calls depthLocked because depth() would lock the mutex a second time.
    const int d = depthLocked(id);
    if (d == 2) {
        const auto parent = items_.find(it->second.parent);
        if (parent != items_.end() && parent->second.text == "Physical Drives") return DriveItemKind::Disk;
        if (parent != items_.end() && parent->second.text == "Logical Drives") return DriveItemKind::LogicalDrive;
        return DriveItemKind::None;
    }
    // At depth 3 only the item's own text counts; its parent is not looked at.
    if (d == 3) return t.find("Recognised") != std::string::npos ? DriveItemKind::Recognised : DriveItemKind::Partition;
    return DriveItemKind::None;
}

DriveItemId DriveTree::findDiskItem(int diskNumber, DriveItemId parent) const {
    // The blank and dash after the number end it, so a search for disk 1 does not match " (Disk10
    // - ".
    const std::string key = " (Disk" + std::to_string(diskNumber) + " - ";
    std::lock_guard lock(mutex_);
    auto it = items_.find(parent);
    if (it == items_.end()) return kNoDriveItem;
    for (DriveItemId child : it->second.children)
        if (items_.at(child).text.find(key) != std::string::npos) return child;
    return kNoDriveItem;
}

DriveItemId DriveTree::addPartitionItem(const std::string& text, DriveItemId parent) {
    std::lock_guard lock(mutex_);
    // With nothing selected either, the parent stays kNoDriveItem, which is not in the map, and
    // the call returns kNoDriveItem.
    if (parent == kNoDriveItem) parent = selected_;
    auto it = items_.find(parent);
    // Keeps partitions from nesting, for instance when the selected item is itself a partition.
    if (it == items_.end() || it->second.text.find("Partition") != std::string::npos) return kNoDriveItem;
    // The insertion may rehash the map and invalidate `it`, so `it` must not be used from here on.
    const DriveItemId id = insertLocked(parent, text, kImagePartition);
    items_[id].expanded = true;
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
