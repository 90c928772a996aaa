#include "search/basic/placement_steps.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace salvage::search {
namespace {

using results::DirRecord;
using results::kNoItem;
using results::TreeItem;

// The tree as indented lines, children in order.
std::string render(const results::ResultsTree& tree) {
    std::string out;
    std::function<void(TreeItem, int)> walk = [&](TreeItem item, int depth) {
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + tree.text(item) + "\n";
        for (TreeItem child : tree.children(item)) walk(child, depth + 1);
    };
    for (TreeItem top : tree.rootItems()) walk(top, 0);
    return out;
}

DirRecord dir(const std::string& name, std::uint64_t self, std::uint64_t parent) {
    DirRecord r;
    r.Name = name;
    r.self = self;
    r.parent = parent;
    return r;
}

class FatPlacement : public ::testing::Test {
protected:
    results::ScanRecords records;
    PlacementContext ctx{records, {FileSystemKind::Fat32, false}, nullptr, std::nullopt};

    void SetUp() override { results::addDirRecord(records.folders, miscellaneousRecord(FileSystemKind::Fat32)); }
    void add(const DirRecord& r) { results::addDirRecord(records.folders, r); }
    void rootEntry(const std::string& name, std::uint32_t self) {
        results::RootEntryRecord e;
        e.Self = self;
        e.Name = name;
        records.rootNames.add(e);
    }
};

TEST_F(FatPlacement, OnlyARootDirectoryGivesRootAndTheLostFolder) {
    runPlacementSteps(ctx);
    EXPECT_EQ(render(records.tree), "Root\n  KVR_Miscellaneous\n");
    EXPECT_TRUE(records.folders.empty());
}

TEST_F(FatPlacement, FoldersHangUnderTheirParentsWhateverTheirOrder) {
    // Found by the sweep in cluster order: grandchildren before their parents.
    // Folders with parent 0 sort before the lost-folder record (parent 5).
    add(dir("DIR1", 40, 30));    // child of Letters
    add(dir("Letters", 30, 20));
    add(dir("Documents", 20, 0));
    add(dir("DCIM", 10, 0));
    add(dir("100CANON", 11, 10));
    runPlacementSteps(ctx);
    EXPECT_EQ(render(records.tree),
              "Root\n  Documents\n    Letters\n      DIR1\n  DCIM\n    100CANON\n  KVR_Miscellaneous\n");
}

TEST_F(FatPlacement, LostFoldersGoUnderKvrMiscellaneous) {
    add(dir("Photos", 10, 0));
    add(dir("DIR2", 50, 77));  // its parent's cluster was overwritten
    add(dir("DIR3", 60, 50));  // stays under its (lost) parent
    rootEntry("Music", 90);    // root entry whose own cluster was never found
    runPlacementSteps(ctx);
    EXPECT_EQ(render(records.tree), "Root\n  Photos\n  KVR_Miscellaneous\n    Music\n    DIR2\n      DIR3\n");
}

// A stopped sweep examined the clusters below 80 only: the root entry whose
// cluster it passed without finding it is lost, the one beyond is not, and
// stays under Root with its subfolders found earlier on the disk.
TEST_F(FatPlacement, RootFoldersAStoppedSweepNeverReachedStayUnderRoot) {
    ctx.firstUnsweptCluster = 80;
    rootEntry("Music", 70);
    rootEntry("DCIM", 80);
    add(dir("100CANON", 20, 80));
    runPlacementSteps(ctx);
    EXPECT_EQ(render(records.tree), "Root\n  DCIM\n    100CANON\n  KVR_Miscellaneous\n    Music\n");
}

TEST_F(FatPlacement, AFolderInClusterFiveIsAParentLikeAnyOther) {
    add(dir("Documents", 5, 0));
    add(dir("Letters", 6, 5));  // ".." names cluster 5: Documents, not the root
    runPlacementSteps(ctx);
    EXPECT_EQ(render(records.tree), "Root\n  Documents\n    Letters\n  KVR_Miscellaneous\n");
}

TEST_F(FatPlacement, AStaleCopyOfAFolderIsAbsorbed) {
    add(dir("Work", 10, 0));
    add(dir("Work", 10, 0));  // a second "." cluster naming the same folder
    add(dir("DIR5", 20, 10));
    runPlacementSteps(ctx);
    EXPECT_EQ(render(records.tree), "Root\n  Work\n    DIR5\n  KVR_Miscellaneous\n");
}

// The periodic job may run at any moment of the sweep, also before the sweep
// found the root's first folder: the tree comes out as one placement at the
// end gives it, wherever the job ran.
TEST(FatPlacementOrder, PeriodicPlacementAtAnyMomentGivesTheSameTree) {
    const std::vector<DirRecord> found = {dir("A", 10, 0), dir("B", 20, 10), dir("E", 50, 0), dir("C", 30, 20),
                                          dir("D", 40, 99)};
    const std::string expected = "Root\n  A\n    B\n      C\n  E\n  KVR_Miscellaneous\n    D\n";
    for (std::size_t tick = 0; tick <= found.size(); ++tick) {
        results::ScanRecords records;
        PlacementContext ctx{records, {FileSystemKind::Fat32, false}, nullptr, std::nullopt};
        results::addDirRecord(records.folders, miscellaneousRecord(FileSystemKind::Fat32));
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (i == tick) stepPlaceKnownParents(ctx, true);  // the periodic job during the sweep
            results::addDirRecord(records.folders, found[i]);
        }
        runPlacementSteps(ctx);
        EXPECT_EQ(render(records.tree), expected) << "periodic placement before record " << tick;
    }
}

TEST_F(FatPlacement, PeriodicPlacementEndsOnAStopRequest) {
    ScanProgress progress;
    ctx.progress = &progress;
    add(dir("A", 10, 0));
    progress.stopRequested = true;
    stepPlaceKnownParents(ctx, true);
    EXPECT_TRUE(records.tree.empty());
    runPlacementSteps(ctx);  // the steps after a stop still arrange everything
    EXPECT_EQ(render(records.tree), "Root\n  A\n  KVR_Miscellaneous\n");
}

TEST(NtfsPlacement, OnlyRecordFiveIsTheRoot) {
    results::ScanRecords records;
    PlacementContext ctx{records, {FileSystemKind::Ntfs, false}, nullptr, std::nullopt};
    DirRecord misc = miscellaneousRecord(FileSystemKind::Ntfs);
    misc.parent = results::kMiscellaneousSelf;  // as the NTFS scan records it
    results::addDirRecord(records.folders, misc);
    results::addDirRecord(records.folders, dir("Users", 64, 5));
    results::addDirRecord(records.folders, dir("ann", 70, 64));
    results::addDirRecord(records.folders, dir("orphan", 80, results::kMiscellaneousSelf));
    // 0 is not the NTFS root; such a record is kept under the lost folders.
    results::addDirRecord(records.folders, dir("zero", 90, 0));
    runPlacementSteps(ctx);
    EXPECT_EQ(render(records.tree), "Root\n  Users\n    ann\n  KVR_Miscellaneous\n    orphan\n    zero\n");
}

TEST(MiscellaneousRecord, ParentByFamilyAndPackedTime) {
    EXPECT_EQ(miscellaneousRecord(FileSystemKind::Fat16).parent, 5u);
    EXPECT_EQ(miscellaneousRecord(FileSystemKind::Exfat).parent, 0u);
    auto r = miscellaneousRecord(FileSystemKind::Fat32);
    EXPECT_EQ(r.self, results::kMiscellaneousSelf);
    EXPECT_EQ(r.Name, "KVR_Miscellaneous");
    // The latest time of day still stays below the next hour's cell.
    EXPECT_LT(r.time, 24 * 2048);
}

TEST(MiscellaneousRecord, TimeOfDayKeepsWholeSeconds) {
    struct Case {
        int h, m, s;
        std::uint16_t packed;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {12, 30, 31, 12 * 2048 + 30 * 32 + 31},
        // Seconds from 32 on spill into the minutes field: the stored value
        // is the plain sum, not a FAT time with halved seconds.
        {10, 59, 45, 10 * 2048 + 59 * 32 + 45},
        {23, 59, 59, 49051},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(packTimeOfDay(c.h, c.m, c.s), c.packed) << c.h << ":" << c.m << ":" << c.s;
    }
}

}  // namespace
}  // namespace salvage::search
