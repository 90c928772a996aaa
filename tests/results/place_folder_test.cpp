// placeFolder: hanging directory records into the results tree.

#include "results/place_folder.h"

#include <gtest/gtest.h>

#include <thread>

namespace salvage::results {
namespace {

DirRecord dir(std::uint64_t self, std::uint64_t parent, std::string name = {}) {
    DirRecord r;
    r.self = self;
    r.parent = parent;
    r.Name = std::move(name);
    return r;
}

std::vector<std::string> childTexts(const ResultsTree& tree, TreeItem item) {
    std::vector<std::string> out;
    for (TreeItem c : tree.children(item)) out.push_back(tree.text(c));
    return out;
}

class PlaceFolderTest : public ::testing::Test {
protected:
    TreeItem place(TreeItem parent, const DirRecord& r, FileSystemKind fs = FileSystemKind::Fat32, bool deep = false) {
        return placeFolder(records, PlaceOptions{fs, deep}, parent, r);
    }
    ScanRecords records;
    ResultsTree& tree = records.tree;
};

TEST_F(PlaceFolderTest, FirstFolderCreatesExpandedRootAndCarriesItsNode) {
    DirRecord r = dir(1234, 0);
    r.date = 0x5A21;
    r.time = 0x6000;
    r.Deleted = true;
    const TreeItem item = place(kNoItem, r);
    const TreeItem root = tree.firstItem();
    ASSERT_NE(item, kNoItem);
    EXPECT_EQ(tree.text(root), "Root");
    EXPECT_EQ(tree.image(root), kRootImage);
    EXPECT_TRUE(tree.expanded(root));
    EXPECT_EQ(tree.parent(item), root);
    EXPECT_EQ(tree.text(item), "DIR_1234");
    const auto node = tree.folderNode(item);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->name, "DIR_1234");
    EXPECT_EQ(node->item, item);
    EXPECT_EQ(node->self, 1234u);
    EXPECT_EQ(node->parent, 0u);
    EXPECT_EQ(node->date, 0x5A21u);
    EXPECT_EQ(node->time, 0x6000u);
    EXPECT_EQ(node->deleted, 1u);
    EXPECT_EQ(tree.folderNodeCount(), 1u);
    EXPECT_EQ(records.treeItems.find(1234), item);
    EXPECT_FALSE(tree.folderNode(root).has_value());
}

TEST_F(PlaceFolderTest, RootParentNumbersFollowTheFileSystemFamily) {
    struct Case {
        FileSystemKind fs;
        std::uint64_t parent;
        std::uint32_t stored;
    } cases[] = {{FileSystemKind::Fat16, 5, 5},  // on FAT, 5 is a real cluster: a folder there is the parent
                 {FileSystemKind::Fat32, 0, 0}, {FileSystemKind::Ntfs, 0, 5}, {FileSystemKind::Exfat, 0, 5},
                 {FileSystemKind::Ntfs, 5, 5},  {FileSystemKind::Fat32, 9, 9}};
    std::uint64_t self = 100;
    for (const Case& c : cases) {
        const TreeItem item = place(kNoItem, dir(++self, c.parent, "A"), c.fs);
        EXPECT_EQ(tree.folderNode(item)->parent, c.stored) << fileSystemName(c.fs) << " parent " << c.parent;
        EXPECT_EQ(tree.parent(item), tree.firstItem());
    }
}

TEST_F(PlaceFolderTest, GeneratedNamesGetTheSelfSuffixOnCollisionRealNamesRepeat) {
    const TreeItem root = ensureRootItem(tree);
    place(root, dir(1234, 0, "DIR7"));
    place(root, dir(5678, 0, "DIR7"));
    place(root, dir(1, 0, "Photos"));
    place(root, dir(2, 0, "Photos"));
    place(root, dir(3, 0));
    place(root, dir(3003, 0, "DIR_3"));
    EXPECT_EQ(childTexts(tree, root),
              (std::vector<std::string>{"DIR7", "DIR7_5678", "Photos", "Photos", "DIR_3", "DIR_3_3003"}));
}

TEST_F(PlaceFolderTest, MiscellaneousOnlyTheRealOneAndOnlyOnce) {
    const TreeItem misc = place(kNoItem, dir(kMiscellaneousSelf, 5, kMiscellaneousName));
    ASSERT_NE(misc, kNoItem);
    EXPECT_EQ(place(kNoItem, dir(kMiscellaneousSelf, 0, kMiscellaneousName)), misc);
    EXPECT_EQ(place(kNoItem, dir(kMiscellaneousSelf, 0, kMiscellaneousName), FileSystemKind::Fat32, true), misc);
    // A disk folder of that name is not placed.
    EXPECT_EQ(place(misc, dir(77, kMiscellaneousSelf, kMiscellaneousName)), kNoItem);
    EXPECT_EQ(tree.itemCount(), 2u);
    EXPECT_EQ(records.treeItems.size(), 1u);
}

TEST_F(PlaceFolderTest, SecondRecordWithTheSameSelfIsAbsorbed) {
    const TreeItem a = place(kNoItem, dir(42, 0, "First"));
    const TreeItem b = place(kNoItem, dir(42, 0, "Stale copy"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(tree.childCount(tree.firstItem()), 1u);
    EXPECT_EQ(tree.folderNodeCount(), 1u);
}

TEST_F(PlaceFolderTest, DeepSearchKeepsFoldersOfDifferentFileSystemsApart) {
    DirRecord a = dir(42, 0, "A");
    a.Cluster0Start = 1000;
    DirRecord b = a;
    b.Cluster0Start = 5000;
    const TreeItem ia = place(kNoItem, a, FileSystemKind::Fat32, true);
    const TreeItem ib = place(kNoItem, b, FileSystemKind::Fat32, true);
    EXPECT_NE(ia, ib);
    // A third record matching the second file system finds it, not the first.
    EXPECT_EQ(place(kNoItem, b, FileSystemKind::Fat32, true), ib);
    EXPECT_EQ(place(kNoItem, a, FileSystemKind::Fat32, true), ia);
    EXPECT_EQ(records.treeItems.size(), 2u);
}

TEST_F(PlaceFolderTest, RootIsFoundEvenWhenItIsNotTheFirstItem) {
    tree.insertItem(kNoItem, "Partition 1", kRootImage);
    place(kNoItem, dir(3, 0, "A"));
    place(kNoItem, dir(4, 0, "B"));
    const auto roots = tree.rootItems();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(childTexts(tree, roots[1]), (std::vector<std::string>{"A", "B"}));
}

TEST_F(PlaceFolderTest, UnknownParentItemFallsBackToRoot) {
    const TreeItem item = place(987654, dir(3, 0, "A"));
    EXPECT_EQ(tree.parent(item), tree.firstItem());
}

TEST_F(PlaceFolderTest, ConcurrentPlacementsOfTheSameFoldersPlaceEachOnce) {
    auto work = [this] {
        for (std::uint64_t s = 2; s < 2002; ++s) place(kNoItem, dir(s, 0));
    };
    std::thread t1(work), t2(work);
    t1.join();
    t2.join();
    EXPECT_EQ(tree.folderNodeCount(), 2000u);
    EXPECT_EQ(records.treeItems.size(), 2000u);
}

class RecordingObserver : public TreeObserver {
public:
    void itemInserted(TreeItem item, TreeItem parent) override {
        log += "+" + std::to_string(item) + "<" + std::to_string(parent);
    }
    void itemChanged(TreeItem item) override { log += "~" + std::to_string(item); }
    void childrenReordered(TreeItem parent) override { log += "s" + std::to_string(parent); }
    void cleared() override { log += "c"; }
    std::string log;
};

TEST(ResultsTree, ObserverSeesInsertsChangesAndClearAndHandlesAreNotReused) {
    ResultsTree tree;
    RecordingObserver obs;
    tree.setObserver(&obs);
    const TreeItem root = tree.insertItem(kNoItem, "Root", kRootImage);
    const TreeItem b = tree.insertItem(root, "b");
    const TreeItem a = tree.insertItem(root, "A");
    tree.setCheckState(a, CheckState::Checked);
    tree.sortChildren(root);
    EXPECT_EQ(tree.children(root), (std::vector<TreeItem>{a, b}));
    EXPECT_EQ(tree.checkState(a), CheckState::Checked);
    EXPECT_EQ(tree.checkState(b), CheckState::Unchecked);
    tree.clear();
    EXPECT_FALSE(tree.contains(root));
    EXPECT_EQ(tree.insertItem(99, "x"), kNoItem);
    const TreeItem again = tree.insertItem(kNoItem, "Root");
    EXPECT_GT(again, a);
    EXPECT_EQ(obs.log, "+1<0+2<1+3<1~3s1c+4<0");
}

TEST(ResultsTree, FindChildFollowsRenames) {
    ResultsTree tree;
    const TreeItem root = tree.insertItem(kNoItem, "Root");
    const TreeItem x = tree.insertItem(root, "DIR1");
    const TreeItem y = tree.insertItem(root, "DIR1");
    EXPECT_EQ(tree.findChild(root, "DIR1"), x);
    tree.setText(x, "Holiday");
    EXPECT_EQ(tree.findChild(root, "DIR1"), y);
    EXPECT_EQ(tree.findChild(root, "Holiday"), x);
    EXPECT_EQ(tree.findChild(x, "DIR1"), kNoItem);
}

TEST(ResultsTree, UpdateFolderNodeChangesTheNodeButNotItsItem) {
    ResultsTree tree;
    FolderNode n;
    n.name = "F";
    n.self = 9;
    const TreeItem f = tree.insertFolder(kNoItem, "F", n);
    tree.updateFolderNode(f, [](FolderNode& n) {
        n.name = "Better";
        n.named = 1;
        n.item = 12345;
    });
    const auto node = tree.folderNodeAt(0);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->name, "Better");
    EXPECT_EQ(node->named, 1u);
    EXPECT_EQ(node->item, f);
}

}  // namespace
}  // namespace salvage::results
