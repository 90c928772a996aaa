// Basic Search on images written and partly deleted by the real drivers.

#include "search/basic/basic_search.h"
#include "search/basic/folder_contents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "search/basic/image_scan_fixture.h"

namespace salvage::search {
namespace {

using results::kNoItem;
using results::TreeItem;

class BasicSearchOnImage : public ImageScanFixture {
protected:
    // Tree item of every folder by its self number.
    std::map<std::uint64_t, TreeItem> itemsBySelf() const {
        std::map<std::uint64_t, TreeItem> out;
        for (const auto& node : state.records.tree.folderNodes()) out[node.self] = node.item;
        return out;
    }
};

TEST_P(BasicSearchOnImage, EveryFolderStandsUnderItsParent) {
    ASSERT_TRUE(runBasicScan(reader, state)) << state.message;
    EXPECT_FALSE(state.nothingFound);
    nameAllFolders(reader, state);  // as expanding every folder does
    const auto& tree = state.records.tree;
    const TreeItem root = tree.firstItem();
    ASSERT_EQ(tree.text(root), "Root");
    ASSERT_NE(tree.findChild(root, "KVR_Miscellaneous"), kNoItem);

    const auto bySelf = itemsBySelf();
    for (const auto& e : volume.entries) {
        if (!e.folder) continue;
        SCOPED_TRACE(e.path);
        auto it = bySelf.find(e.self);
        ASSERT_NE(it, bySelf.end()) << "folder not found";
        const TreeItem parentItem = tree.parent(it->second);
        if (e.parentPath().empty()) {
            EXPECT_EQ(parentItem, root);
            EXPECT_EQ(tree.text(it->second), e.name());  // root folders carry their own names
        } else {
            const auto* parent = volume.find(e.parentPath());
            ASSERT_TRUE(parent);
            auto p = bySelf.find(parent->self);
            ASSERT_NE(p, bySelf.end());
            EXPECT_EQ(parentItem, p->second);
            EXPECT_EQ(tree.text(it->second), e.name());  // named from the parent's directory
        }
        EXPECT_EQ(tree.folderNode(it->second)->deleted != 0, e.deleted);
    }
}

// The progress counter of file entries moves during a FAT sweep: the file
// entries of each directory cluster are counted as the sweep meets it.
TEST_P(BasicSearchOnImage, FileEntriesAreCountedAsTheSweepMeetsThem) {
    ASSERT_TRUE(runBasicScan(reader, state)) << state.message;
    std::uint64_t belowRoot = 0;
    for (const auto& e : volume.entries)
        if (!e.folder && !e.parentPath().empty()) ++belowRoot;
    EXPECT_GT(state.fileEntryCount(), 0u);
    if (volume.fileSystem.rfind("FAT", 0) == 0) {
        EXPECT_EQ(state.fileEntryCount(), belowRoot);
    }
}

// The desktop program hangs what the worker has found into the tree every
// few seconds while the worker runs, and reads its counters: both sides at
// once, as often as they can, end with the same tree as a scan alone.
// (Built with the thread sanitizer, this is the race check of the scan.)
TEST_P(BasicSearchOnImage, PeriodicPlacementBesideTheWorkerGivesTheSameTree) {
    std::atomic<bool> go{false}, done{false};
    std::thread worker([&] {
        // Starts with the periodic side, so that a busy machine cannot let
        // the scan end before the first placement round.
        while (!go) std::this_thread::yield();
        runBasicScan(reader, state);
        done = true;
    });
    std::uint64_t rounds = 0;
    go = true;
    do {
        placeIncrementally(state);
        (void)state.progress.fileSystem();
        (void)state.fileEntryCount();
        ++rounds;
    } while (!done);
    worker.join();
    EXPECT_GT(rounds, 0u);
    const auto& tree = state.records.tree;
    ASSERT_FALSE(tree.empty());
    const auto bySelf = itemsBySelf();
    for (const auto& e : volume.entries) {
        if (e.folder && !e.deleted) {
            EXPECT_TRUE(bySelf.contains(e.self)) << e.path;
        }
    }
}

TEST_P(BasicSearchOnImage, StopRightAwayStillArrangesTheResults) {
    state.progress.stopRequested = true;
    runBasicScan(reader, state);
    const auto& tree = state.records.tree;
    ASSERT_FALSE(tree.empty());
    EXPECT_EQ(tree.text(tree.firstItem()), "Root");
    EXPECT_NE(tree.findChild(tree.firstItem(), "KVR_Miscellaneous"), kNoItem);
    if (volume.fileSystem.rfind("FAT", 0) != 0) return;
    // The sweep never ran, but the root directory names its folders: each
    // stays under Root, none is taken for lost.
    const auto bySelf = itemsBySelf();
    for (const auto& e : volume.entries) {
        if (!e.folder || !e.parentPath().empty() || e.deleted) continue;
        SCOPED_TRACE(e.path);
        const auto it = bySelf.find(e.self);
        ASSERT_NE(it, bySelf.end());
        EXPECT_EQ(tree.parent(it->second), tree.firstItem());
        EXPECT_EQ(tree.text(it->second), e.name());
    }
}

INSTANTIATE_TEST_SUITE_P(RealImages, BasicSearchOnImage, realImageCases(), imageCaseName);

}  // namespace
}  // namespace salvage::search

namespace salvage::search {
namespace {

// An exFAT volume whose boot sector is gone is scanned all the same: the
// scan runs to its end and arranges what it found instead of refusing.
TEST(BasicSearchDamaged, ExfatWithoutBootSectorIsStillScanned) {
    test::TempDir dir;
    auto bytes = test::readFile(test::fixturePath("exfat.img"));
    ASSERT_GT(bytes.size(), 512u);
    std::fill(bytes.begin(), bytes.begin() + 512, 0);
    const std::string image = dir.file("exfat_no_boot.img");
    test::writeFile(image, bytes);

    platform::DeviceRegistry registry{"/nonexistent", "/dev", false};
    storage::SectorReader reader{registry};
    const int disk = registry.attachImage(image);
    ASSERT_GE(disk, 0);
    BasicSearchState state;
    BasicSelection sel;
    sel.fileSystem = FileSystemKind::Exfat;
    sel.partitionEnd = sel.diskSectors = bytes.size() / 512;
    sel.devicePath = storage::physicalDrivePath(disk);
    startBasicScan(state, sel);
    EXPECT_TRUE(runBasicScan(reader, state));
    EXPECT_TRUE(state.bootSectorUnusable);
    EXPECT_TRUE(state.message.empty());
    const auto& tree = state.records.tree;
    ASSERT_FALSE(tree.empty());
    EXPECT_NE(tree.findChild(tree.firstItem(), "KVR_Miscellaneous"), results::kNoItem);
}

// The rows "Root" lists, as text: name, size and date columns.
std::vector<std::string> rootRows(storage::SectorReader& reader, BasicSearchState& state) {
    std::vector<std::string> out;
    const TreeItem root = state.records.tree.firstItem();
    if (root == kNoItem) return out;
    for (const auto& row : listFolderContents(reader, state, root).rows)
        out.push_back(row[results::col::Name] + "|" + row[1] + "|" + row[2]);
    return out;
}

// With its boot sector gone, an exFAT scan works the geometry out from the
// root directory it finds and stores it when it ends, while another thread
// lists folders as the screen does. The listing reads the parameters as one
// copy, and lists the same after the scan as after a scan left alone.
// (Built with the thread sanitizer, this is a race check of the worker.)
TEST(BasicSearchDamaged, ListingBesideTheExfatWorkerThatRecoversTheGeometry) {
    test::TempDir dir;
    auto bytes = test::readFile(test::fixturePath("exfat.img"));
    ASSERT_GT(bytes.size(), 512u);
    std::fill(bytes.begin(), bytes.begin() + 512, 0);
    // The backup boot sector too, so the geometry comes from the root's entries.
    std::fill(bytes.begin() + 12 * 512, bytes.begin() + 13 * 512, 0);
    const std::string image = dir.file("exfat_no_boot.img");
    test::writeFile(image, bytes);

    platform::DeviceRegistry registry{"/nonexistent", "/dev", false};
    storage::SectorReader reader{registry};
    const int disk = registry.attachImage(image);
    ASSERT_GE(disk, 0);
    BasicSelection sel;
    sel.fileSystem = FileSystemKind::Exfat;
    sel.partitionEnd = sel.diskSectors = bytes.size() / 512;
    sel.devicePath = storage::physicalDrivePath(disk);

    BasicSearchState alone;
    startBasicScan(alone, sel);
    ASSERT_TRUE(runBasicScan(reader, alone));
    const auto expected = rootRows(reader, alone);
    ASSERT_FALSE(expected.empty());

    BasicSearchState state;
    startBasicScan(state, sel);
    std::atomic<bool> go{false}, done{false};
    std::thread worker([&] {
        while (!go) std::this_thread::yield();
        runBasicScan(reader, state);
        done = true;
    });
    std::uint64_t rounds = 0;
    go = true;
    do {
        placeIncrementally(state);
        for (const TreeItem item : state.records.tree.rootItems()) {
            (void)listFolderContents(reader, state, item);
            for (const TreeItem child : state.records.tree.children(item))
                (void)listFolderContents(reader, state, child);
        }
        ++rounds;
    } while (!done);
    worker.join();
    EXPECT_GT(rounds, 0u);
    EXPECT_EQ(state.targetNow().targetParams, alone.targetNow().targetParams);
    EXPECT_EQ(rootRows(reader, state), expected);
}

// A FAT volume whose geometry cannot be found anywhere ends with the message
// and an empty tree.
TEST(BasicSearchDamaged, UnknownFatGeometryEndsWithTheMessage) {
    test::TempDir dir;
    const std::string image = dir.file("zeros.img");
    test::writeFile(image, std::vector<std::uint8_t>(2 << 20, 0));
    platform::DeviceRegistry registry{"/nonexistent", "/dev", false};
    storage::SectorReader reader{registry};
    const int disk = registry.attachImage(image);
    BasicSearchState state;
    BasicSelection sel;
    sel.fileSystem = FileSystemKind::Fat32;
    sel.partitionEnd = sel.diskSectors = 4096;
    sel.devicePath = storage::physicalDrivePath(disk);
    startBasicScan(state, sel);
    EXPECT_FALSE(runBasicScan(reader, state));
    EXPECT_EQ(state.message,
              "Unable to calculate partition parameters.\n\nPlease select the partition from the list of Logical "
              "Drive or click on 'Search more Partitions' in case of deleted or missing Drives.");
    EXPECT_TRUE(state.nothingFound);
}

}  // namespace
}  // namespace salvage::search
