#include "results/results_tree.h"

#include <algorithm>
#include <cstring>

namespace salvage::results {

void ResultsTree::setObserver(TreeObserver* observer) {
    std::lock_guard lock(mutex_);
    observer_ = observer;
}

void ResultsTree::clear() {
    std::lock_guard lock(mutex_);
    base_ += items_.size();
    items_.clear();
    roots_.clear();
    nodes_.clear();
    byParentAndText_.clear();
    if (observer_) observer_->cleared();
}

const ResultsTree::Item* ResultsTree::find(TreeItem item) const {
    if (item <= base_ || item - base_ > items_.size()) return nullptr;
    return &items_[item - base_ - 1];
}

ResultsTree::Item* ResultsTree::find(TreeItem item) {
    return const_cast<Item*>(static_cast<const ResultsTree*>(this)->find(item));
}

std::string ResultsTree::childKey(TreeItem parent, const std::string& text) {
    std::string key(sizeof parent, '\0');
    std::memcpy(key.data(), &parent, sizeof parent);
    key += text;
    return key;
}

void ResultsTree::changed(TreeItem item) {
    if (observer_) observer_->itemChanged(item);
}

TreeItem ResultsTree::insertLocked(TreeItem parent, const std::string& text, int image, CheckState state) {
    Item* parentItem = nullptr;
    if (parent != kNoItem) {
        parentItem = find(parent);
        if (!parentItem) return kNoItem;
    }
    Item item;
    item.text = text;
    item.parent = parent;
    item.state = state;
    item.image = image;
    item.selectedImage = image;
    items_.push_back(std::move(item));
    // push_back may have moved the items: look the parent up again.
    const TreeItem handle = base_ + items_.size();
    if (parent == kNoItem)
        roots_.push_back(handle);
    else
        find(parent)->children.push_back(handle);
    byParentAndText_.emplace(childKey(parent, text), handle);
    if (observer_) observer_->itemInserted(handle, parent);
    return handle;
}

TreeItem ResultsTree::insertItem(TreeItem parent, const std::string& text, int image, CheckState state) {
    std::lock_guard lock(mutex_);
    return insertLocked(parent, text, image, state);
}

TreeItem ResultsTree::insertFolder(TreeItem parent, const std::string& text, FolderNode node, CheckState state) {
    std::lock_guard lock(mutex_);
    const TreeItem handle = insertLocked(parent, text, kFolderImage, state);
    if (handle == kNoItem) return kNoItem;
    node.item = handle;
    nodes_.push_back(std::move(node));
    find(handle)->node = nodes_.size() - 1;
    return handle;
}

bool ResultsTree::contains(TreeItem item) const {
    std::lock_guard lock(mutex_);
    return find(item) != nullptr;
}

std::size_t ResultsTree::itemCount() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

bool ResultsTree::empty() const {
    std::lock_guard lock(mutex_);
    return items_.empty();
}

std::vector<TreeItem> ResultsTree::rootItems() const {
    std::lock_guard lock(mutex_);
    return roots_;
}

TreeItem ResultsTree::firstItem() const {
    std::lock_guard lock(mutex_);
    return roots_.empty() ? kNoItem : roots_.front();
}

std::vector<TreeItem> ResultsTree::children(TreeItem item) const {
    std::lock_guard lock(mutex_);
    const Item* it = find(item);
    return it ? it->children : std::vector<TreeItem>{};
}

std::size_t ResultsTree::childCount(TreeItem item) const {
    std::lock_guard lock(mutex_);
    const Item* it = find(item);
    return it ? it->children.size() : 0;
}

TreeItem ResultsTree::parent(TreeItem item) const {
    std::lock_guard lock(mutex_);
    const Item* it = find(item);
    return it ? it->parent : kNoItem;
}

std::string ResultsTree::text(TreeItem item) const {
    std::lock_guard lock(mutex_);
    const Item* it = find(item);
    return it ? it->text : std::string{};
}

TreeItem ResultsTree::findChild(TreeItem parent, const std::string& text) const {
    std::lock_guard lock(mutex_);
    auto [first, last] = byParentAndText_.equal_range(childKey(parent, text));
    TreeItem best = kNoItem;
    for (auto it = first; it != last; ++it)
        if (best == kNoItem || it->second < best) best = it->second;
    return best;
}

bool ResultsTree::setText(TreeItem item, const std::string& text) {
    std::lock_guard lock(mutex_);
    Item* it = find(item);
    if (!it) return false;
    auto [first, last] = byParentAndText_.equal_range(childKey(it->parent, it->text));
    for (auto k = first; k != last; ++k) {
        if (k->second == item) {
            byParentAndText_.erase(k);
            break;
        }
    }
    it->text = text;
    byParentAndText_.emplace(childKey(it->parent, text), item);
    changed(item);
    return true;
}

CheckState ResultsTree::checkState(TreeItem item) const {
    std::lock_guard lock(mutex_);
    const Item* it = find(item);
    return it ? it->state : CheckState::None;
}

bool ResultsTree::setCheckState(TreeItem item, CheckState state) {
    std::lock_guard lock(mutex_);
    Item* it = find(item);
    if (!it) return false;
    it->state = state;
    changed(item);
    return true;
}

int ResultsTree::image(TreeItem item) const {
    std::lock_guard lock(mutex_);
    const Item* it = find(item);
    return it ? it->image : -1;
}

int ResultsTree::selectedImage(TreeItem item) const {
    std::lock_guard lock(mutex_);
    const Item* it = find(item);
    return it ? it->selectedImage : -1;
}

bool ResultsTree::setImages(TreeItem item, int image, int selectedImage) {
    std::lock_guard lock(mutex_);
    Item* it = find(item);
    if (!it) return false;
    it->image = image;
    it->selectedImage = selectedImage;
    changed(item);
    return true;
}

bool ResultsTree::expanded(TreeItem item) const {
    std::lock_guard lock(mutex_);
    const Item* it = find(item);
    return it && it->expanded;
}

bool ResultsTree::setExpanded(TreeItem item, bool expanded) {
    std::lock_guard lock(mutex_);
    Item* it = find(item);
    if (!it) return false;
    it->expanded = expanded;
    changed(item);
    return true;
}

void ResultsTree::sortChildren(TreeItem item) {
    std::lock_guard lock(mutex_);
    std::vector<TreeItem>* list = &roots_;
    if (item != kNoItem) {
        Item* it = find(item);
        if (!it) return;
        list = &it->children;
    }
    auto lower = [](const std::string& s) {
        std::string out = s;
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    };
    std::vector<std::pair<std::string, TreeItem>> keyed;
    keyed.reserve(list->size());
    for (TreeItem child : *list) keyed.emplace_back(lower(find(child)->text), child);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) (*list)[i] = keyed[i].second;
    if (observer_) observer_->childrenReordered(item);
}

std::optional<FolderNode> ResultsTree::folderNode(TreeItem item) const {
    std::lock_guard lock(mutex_);
    const Item* it = find(item);
    if (!it || !it->node) return std::nullopt;
    return nodes_[*it->node];
}

bool ResultsTree::updateFolderNode(TreeItem item, const std::function<void(FolderNode&)>& change) {
    std::lock_guard lock(mutex_);
    Item* it = find(item);
    if (!it || !it->node) return false;
    FolderNode& node = nodes_[*it->node];
    change(node);
    node.item = item;  // the link to its item is not the caller's to change
    changed(item);
    return true;
}

std::uint64_t ResultsTree::folderNodeCount() const {
    std::lock_guard lock(mutex_);
    return nodes_.size();
}

std::optional<FolderNode> ResultsTree::folderNodeAt(std::uint64_t index) const {
    std::lock_guard lock(mutex_);
    if (index >= nodes_.size()) return std::nullopt;
    return nodes_[index];
}

std::vector<FolderNode> ResultsTree::folderNodes() const {
    std::lock_guard lock(mutex_);
    return nodes_;
}

}  // namespace salvage::results
