// The analysis of what a Deep Search FAT sweep found: boot sectors matched
// with the directory clusters that fit them, file systems told apart by
// Cluster0Start, orphan sectors merged one per cluster, and FAT copies
// recognised.

#include "search/deep/fat_analysis.h"

#include <gtest/gtest.h>

#include <array>

namespace salvage::search::deep {
namespace {

DirClusterRow dir(std::uint64_t sector, std::uint64_t cluster, std::uint64_t parent = 0) {
    DirClusterRow r;
    r.Sector = sector;
    r.selfCluster = cluster;
    r.parentCluster = parent;
    return r;
}

FatSystemRow boot(std::uint64_t sector, std::uint64_t spc, std::uint64_t cluster0, std::uint64_t total) {
    FatSystemRow r;
    r.Sector = sector;
    r.SPC = spc;
    r.SPF = 100;
    r.Cluster0Start = cluster0;
    r.firstFAT = sector + 32;
    r.secondFAT = sector + 132;
    r.TotalSectors = total;
    r.PartType = FileSystemKind::Fat32;
    return r;
}

class Analysis : public ::testing::Test {
protected:
    DeepSearchState state;
    void SetUp() override {
        fs::ScanTarget t;
        t.fileSystem = FileSystemKind::Fat32;
        startDeepScan(state, t);
    }
    std::vector<std::uint64_t> systemsOfRows() const {
        std::vector<std::uint64_t> out;
        for (const auto& r : state.dirClusters.rows()) out.push_back(r.fileSystem);
        return out;
    }
};

TEST_F(Analysis, AFileSystemWithoutBootSectorIsWorkedOutFromItsDirectories) {
    state.dirClusters.append(dir(10000, 3));
    state.dirClusters.append(dir(10016, 5, 3));
    state.dirClusters.append(dir(10040, 8, 3));
    state.dirClusters.append(dir(50001, 7));  // fits nothing: joins file system 1
    analyseFileSystems(state, false);

    const auto systems = state.fileSystems.rows();
    ASSERT_EQ(systems.size(), 1u);
    EXPECT_EQ(systems[0].Sector, 0u);
    EXPECT_EQ(systems[0].SPC, 8u);
    EXPECT_EQ(systems[0].Cluster0Start, 9976u);
    EXPECT_EQ(systemsOfRows(), (std::vector<std::uint64_t>{1, 1, 1, 1}));
}

TEST_F(Analysis, NothingToPairWithGivesNoFileSystem) {
    state.dirClusters.append(dir(10000, 3));
    analyseFileSystems(state, false);
    EXPECT_TRUE(state.fileSystems.empty());
    EXPECT_EQ(systemsOfRows(), (std::vector<std::uint64_t>{kNoFileSystem}));
}

TEST_F(Analysis, ClustersAboveSixteenBitsMakeAFat32) {
    state.target.fileSystem = FileSystemKind::Fat16;
    state.dirClusters.append(dir(1000000, 70000));
    state.dirClusters.append(dir(1000004, 70001));
    analyseFileSystems(state, false);
    ASSERT_EQ(state.fileSystems.size(), 1u);
    EXPECT_EQ(state.fileSystems.row(0)->PartType, FileSystemKind::Fat32);
}

// A FAT32 boot sector and its backup six sectors on are one file system;
// a second volume further on is another, and each directory joins the one
// whose geometry it fits, also while the sweep still runs.
TEST_F(Analysis, BootSectorsClaimTheDirectoriesThatFitThem) {
    state.bootSectors.append(boot(2048, 1, 3150, 71680));
    state.bootSectors.append(boot(2054, 1, 3156, 71686));  // the backup
    state.bootSectors.append(boot(71680, 8, 71752, 112640));
    state.dirClusters.append(dir(3150 + 5, 5));
    state.dirClusters.append(dir(71752 + 8 * 3, 3));
    state.dirClusters.append(dir(3150 + 3, 3));
    state.dirClusters.append(dir(71752 + 8 * 5, 5, 3));
    state.dirClusters.append(dir(200000, 9));  // beyond both volumes
    analyseFileSystems(state, true);

    const auto systems = state.fileSystems.rows();
    ASSERT_EQ(systems.size(), 2u);
    EXPECT_EQ(systems[0].Cluster0Start, 3150u);
    EXPECT_EQ(systems[1].Cluster0Start, 71752u);
    EXPECT_EQ(systemsOfRows(), (std::vector<std::uint64_t>{1, 2, 1, 2, 0}));
    for (const auto& r : state.dirClusters.rows()) {
        if (r.fileSystem != 0) {
            EXPECT_EQ(r.Cluster0Start, systems[r.fileSystem - 1].Cluster0Start) << r.Sector;
        }
    }
}

TEST_F(Analysis, OrphanSectorsMergeOncePerCluster) {
    state.fileSystems.append(boot(2048, 4, 3000, 100000));
    for (std::uint64_t sector : {3000 + 4 * 20 + 1, 3000 + 4 * 20 + 3, 3000 + 4 * 30})
        state.orphanDirs.append(dir(sector, 0));
    mergeOrphanDirs(state);
    EXPECT_TRUE(state.orphanDirs.empty());
    std::vector<std::uint64_t> clusters;
    for (const auto& r : state.dirClusters.rows()) {
        clusters.push_back(r.selfCluster);
        EXPECT_EQ(r.fileSystem, 1u);
        EXPECT_EQ(r.Cluster0Start, 3000u);
    }
    EXPECT_EQ(clusters, (std::vector<std::uint64_t>{20, 30}));
}

TEST(DeepFatStart, FirstSectorsOfFatCopies) {
    using Sector = std::array<std::uint8_t, 16>;
    struct Case {
        const char* what;
        Sector bytes;
        FileSystemKind kind;
        bool start;
    } cases[] = {
        {"FAT32 as mkfs writes it",
         {0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F, 0xF8, 0xFF, 0xFF, 0x0F},
         FileSystemKind::Fat32,
         true},
        {"FAT32 with cell 1 all ones",
         {0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F},
         FileSystemKind::Fat32,
         true},
        {"FAT32 root cell a run of ones",
         {0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF},
         FileSystemKind::Fat32,
         false},
        {"FAT16", {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, FileSystemKind::Fat16, true},
        {"FAT16 with its flag bits cleared", {0xF8, 0xFF, 0xFF, 0x7F}, FileSystemKind::Fat16, true},
        {"another media byte", {0xF0, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F}, FileSystemKind::Fat32, false},
        {"zeros", {}, FileSystemKind::Fat32, false},
    };
    for (const auto& c : cases) EXPECT_EQ(isFatStart(c.bytes.data(), c.kind), c.start) << c.what;
}

}  // namespace
}  // namespace salvage::search::deep
