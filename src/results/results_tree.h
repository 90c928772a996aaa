#pragma once
// The results tree: "Root", the folders a search found and
// "KVR_Miscellaneous", each folder carrying its FolderNode. Workers and
// screens share it; every operation takes the one mutex for its duration.
// A front end mirrors it through a TreeObserver.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "results/folder_node.h"

namespace salvage::results {

// State images of the check boxes. None: the item has no state image yet.
enum class CheckState : std::uint8_t { None = 0, Unchecked = 1, Checked = 2, Partly = 3 };

// Item images: "Root" 0, folders 1, the folder being listed 2 (selected image).
constexpr int kRootImage = 0;
constexpr int kFolderImage = 1;
constexpr int kListedFolderImage = 2;

// Told of every change. Called with the tree's mutex held, on the thread that
// made the change: an observer must not call back into the tree; a GUI queues
// the notice to its own thread and reads the tree from there.
class TreeObserver {
public:
    virtual ~TreeObserver() = default;
    virtual void itemInserted(TreeItem item, TreeItem parent) = 0;
    // Text, check state, images, expanded flag or folder data changed.
    virtual void itemChanged(TreeItem item) = 0;
    virtual void childrenReordered(TreeItem parent) = 0;
    virtual void cleared() = 0;
};

class ResultsTree {
public:
    ResultsTree() = default;
    ResultsTree(const ResultsTree&) = delete;
    ResultsTree& operator=(const ResultsTree&) = delete;

    void setObserver(TreeObserver* observer);

    // Removes every item and every FolderNode. Old handles stay invalid.
    void clear();

    // Appends an item as the last child of `parent` (kNoItem: a top-level
    // item). Returns kNoItem when `parent` is not an item of this tree.
    TreeItem insertItem(TreeItem parent, const std::string& text, int image = kFolderImage,
                        CheckState state = CheckState::Unchecked);
    // Inserts a folder item and attaches `node` (its `item` is set here) as the
    // item's data, appending it to the node list.
    TreeItem insertFolder(TreeItem parent, const std::string& text, FolderNode node,
                          CheckState state = CheckState::Unchecked);

    bool contains(TreeItem item) const;
    std::size_t itemCount() const;
    bool empty() const;
    std::vector<TreeItem> rootItems() const;
    TreeItem firstItem() const;  // the first top-level item, kNoItem when empty
    std::vector<TreeItem> children(TreeItem item) const;
    std::size_t childCount(TreeItem item) const;
    TreeItem parent(TreeItem item) const;
    std::string text(TreeItem item) const;
    // The earliest inserted child of `parent` whose text is exactly `text`.
    TreeItem findChild(TreeItem parent, const std::string& text) const;

    bool setText(TreeItem item, const std::string& text);
    CheckState checkState(TreeItem item) const;
    bool setCheckState(TreeItem item, CheckState state);
    int image(TreeItem item) const;
    int selectedImage(TreeItem item) const;
    bool setImages(TreeItem item, int image, int selectedImage);
    bool expanded(TreeItem item) const;
    bool setExpanded(TreeItem item, bool expanded);

    // Orders the children of `item` by text, case-insensitively (ASCII), stable.
    void sortChildren(TreeItem item);

    // Folder data. A copy, so no reference into the tree escapes its mutex.
    std::optional<FolderNode> folderNode(TreeItem item) const;
    // Changes an item's node in place under the mutex; false without a node.
    bool updateFolderNode(TreeItem item, const std::function<void(FolderNode&)>& change);

    // The FolderNode list in creation order, with its count.
    std::uint64_t folderNodeCount() const;
    std::optional<FolderNode> folderNodeAt(std::uint64_t index) const;
    std::vector<FolderNode> folderNodes() const;

private:
    struct Item {
        std::string text;
        TreeItem parent = kNoItem;
        std::vector<TreeItem> children;
        std::optional<std::size_t> node;  // index into nodes_
        CheckState state = CheckState::Unchecked;
        int image = kFolderImage;
        int selectedImage = kFolderImage;
        bool expanded = false;
    };

    const Item* find(TreeItem item) const;
    Item* find(TreeItem item);
    TreeItem insertLocked(TreeItem parent, const std::string& text, int image, CheckState state);
    static std::string childKey(TreeItem parent, const std::string& text);
    void changed(TreeItem item);

    mutable std::mutex mutex_;
    TreeObserver* observer_ = nullptr;
    // Item with handle h lives at items_[h - base_ - 1].
    std::vector<Item> items_;
    TreeItem base_ = 0;
    std::vector<TreeItem> roots_;
    std::vector<FolderNode> nodes_;
    // (parent, text) -> children with that text, for findChild without a scan.
    std::unordered_multimap<std::string, TreeItem> byParentAndText_;
};

}  // namespace salvage::results
