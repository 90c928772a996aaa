// The FAT sweep on a small FAT16 volume built in memory: which clusters it
// takes for directories, how they are named from the root, what a bad sector
// costs, and what a stop leaves.

#include "fs/fat/fat_basic_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fat_test_builders.h"
#include "storage/memory_device.h"

namespace salvage::fs {
namespace {

using test::Entry;
using test::shortEntry;

// Root directory in sector 10; clusters of 4 sectors, cluster C at 12 + 4C,
// so the data area starts at sector 20 (cluster 2).
constexpr std::uint32_t kSpc = 4;
constexpr std::uint64_t kRootSector = 10;
constexpr std::uint64_t kEndSector = 64;
constexpr std::uint8_t kFolder = 0x10;
constexpr std::uint64_t kFatSector = 1;

std::uint64_t clusterSector(std::uint32_t cluster) { return 12 + std::uint64_t{kSpc} * cluster; }

class FatSweep : public ::testing::Test {
protected:
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(kEndSector * 512, 0);
    std::vector<std::uint64_t> badSectors;
    std::uint32_t fatSectors = 0;  // 0: no FAT (the chains are not known)
    VectorRecordSink sink;
    ScanProgress progress;

    void put(std::uint64_t sector, unsigned slot, const Entry& e) {
        std::memcpy(image.data() + sector * 512 + slot * 32, e.data(), e.size());
    }
    // The first sector of a directory: ".", "..", then `entries`.
    void directory(std::uint32_t self, std::uint32_t dotSelf, std::uint32_t parent, const std::vector<Entry>& entries) {
        const std::uint64_t s = clusterSector(self);
        put(s, 0, shortEntry(".", kFolder, dotSelf, 0));
        put(s, 1, shortEntry("..", kFolder, parent, 0));
        for (unsigned i = 0; i < entries.size(); ++i) put(s, 2 + i, entries[i]);
    }

    FatScanResult scan() {
        auto device = storage::MemoryDevice::make(image);
        for (std::uint64_t s : badSectors) device->markUnreadable(s, 1);
        ScanTarget target;
        target.fileSystem = FileSystemKind::Fat16;
        target.endSector = kEndSector;
        target.byteLimit = kEndSector * 512;
        FatGeometry params;
        params.Cluster0Start = 12;
        params.SPC = kSpc;
        params.RootStart = kRootSector;
        params.RootSectors = 1;
        params.SPF = fatSectors;
        params.firstFAT = kFatSector;
        return scanFatBasic(VolumeReader{device}, target, params, sink, progress);
    }
    std::map<std::uint32_t, results::DirRecord> dirsBySelf() const {
        std::map<std::uint32_t, results::DirRecord> out;
        for (const auto& d : sink.dirs) out[static_cast<std::uint32_t>(d.self)] = d;
        return out;
    }

    void SetUp() override {
        // Root: DOCS (cluster 3), OLD (deleted, cluster 4), GONE (cluster 9,
        // whose directory is not in the data area), and a second entry for
        // cluster 3 after the first: the later one names the cluster.
        put(kRootSector, 0, shortEntry("FIRST", kFolder, 3, 0));
        put(kRootSector, 1, test::deletedShortEntry("OLD", kFolder, 4, 0));
        put(kRootSector, 2, shortEntry("GONE", kFolder, 9, 0));
        put(kRootSector, 3, shortEntry("DOCS", kFolder, 3, 0));
        put(kRootSector, 4, shortEntry("NOTE    TXT", 0x20, 11, 10));  // a file: not a folder name
        directory(3, 3, 0, {shortEntry("SUB", kFolder, 6, 0)});
        directory(4, 4, 0, {});
        directory(5, 5, 3, {});
        directory(6, 6, 3, {shortEntry("A       TXT", 0x20, 12, 5), shortEntry("B       TXT", 0x20, 13, 7)});
        directory(7, 8, 3, {});  // "." names another cluster: not a directory start
    }
};

TEST_F(FatSweep, FindsDirectoryClustersAndNamesThemFromTheRoot) {
    const FatScanResult result = scan();
    EXPECT_FALSE(result.firstUnsweptCluster);

    const auto dirs = dirsBySelf();
    ASSERT_EQ(dirs.size(), 4u);  // clusters 3, 4, 5, 6; 7 is refused
    EXPECT_EQ(dirs.at(3).Name, "DOCS");
    EXPECT_FALSE(dirs.at(3).Deleted);
    EXPECT_TRUE(dirs.at(4).Deleted);
    EXPECT_EQ(dirs.at(5).Name, "DIR3");  // the third folder met, not named by the root
    EXPECT_EQ(dirs.at(6).Name, "DIR4");
    EXPECT_EQ(dirs.at(6).parent, 3u);
    EXPECT_EQ(dirs.at(6).Sector, clusterSector(6));

    // What no directory cluster took stays with the sink, in root order.
    std::vector<std::string> left;
    for (const auto& r : sink.rootNames) left.push_back(r.Name);
    EXPECT_EQ(left, (std::vector<std::string>{"FIRST", "GONE"}));

    EXPECT_EQ(progress.folderCount.load(), 4u);
    EXPECT_EQ(progress.fileCount.load(), 2u);  // A.TXT and B.TXT; folders are not counted
    EXPECT_EQ(progress.currentSector.load(), kEndSector);
}

// A folder whose entries fill its first cluster goes on in the cluster its
// chain names: the files there count too, up to the directory's end mark.
TEST_F(FatSweep, FilesOfADirectoryBeyondItsFirstClusterAreCounted) {
    fatSectors = 1;
    auto cell = [&](std::uint32_t cluster, std::uint16_t next) {
        image[kFatSector * 512 + cluster * 2] = static_cast<std::uint8_t>(next);
        image[kFatSector * 512 + cluster * 2 + 1] = static_cast<std::uint8_t>(next >> 8);
    };
    cell(6, 8);       // SUB's directory: cluster 6, then 8
    cell(8, 0xFFFF);  // end of chain
    std::vector<Entry> first;
    for (unsigned i = 0; i < kSpc * 16 - 2; ++i)
        first.push_back(shortEntry("F" + std::to_string(1000 + i) + "   TXT", 0x20, 12, 1));
    directory(6, 6, 3, first);
    for (unsigned i = 0; i < 3; ++i) put(clusterSector(8), i, shortEntry("G" + std::to_string(i) + "      TXT", 0x20, 12, 1));
    scan();
    EXPECT_EQ(progress.fileCount.load(), kSpc * 16 - 2 + 3);
    EXPECT_EQ(dirsBySelf().count(8), 0u);  // the continuation is no folder of its own

    // Without the chain (a deleted folder's cells are free) only the first
    // cluster counts.
    cell(6, 0);
    progress.fileCount = 0;
    sink = {};
    scan();
    EXPECT_EQ(progress.fileCount.load(), kSpc * 16 - 2);
}

// A bad sector in the middle of a 1 MiB read loses the cluster it lies in,
// not the others that read shares.
TEST_F(FatSweep, ABadSectorLosesItsOwnClusterOnly) {
    badSectors = {clusterSector(5)};
    scan();
    const auto dirs = dirsBySelf();
    EXPECT_EQ(dirs.count(5), 0u);
    for (std::uint32_t c : {3u, 4u, 6u}) EXPECT_EQ(dirs.count(c), 1u) << "cluster " << c;
}

// Stopped before the first read: no cluster was examined, yet the root's
// folders are known, and the first unswept cluster is the first of all.
TEST_F(FatSweep, AStopStillListsTheRootAndSaysWhereTheSweepEnded) {
    progress.stopRequested = true;
    const FatScanResult result = scan();
    EXPECT_TRUE(sink.dirs.empty());
    EXPECT_EQ(result.firstUnsweptCluster, std::optional<std::uint64_t>{2});
    EXPECT_EQ(sink.rootNames.size(), 4u);
}

}  // namespace
}  // namespace salvage::fs
