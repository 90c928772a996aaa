// The exFAT directory reader on small volumes built sector by sector (one
// sector per cluster unless a test says otherwise; root at cluster 2).

#include "fs/exfat/exfat_reader.h"

#include <gtest/gtest.h>

#include "platform/device_registry.h"
#include "storage/sector_reader.h"
#include "support/test_support.h"
#include "tiny_exfat.h"

namespace salvage::fs::exfat {
namespace {

using test::TinyExfat;

struct ExfatReaderTest : ::testing::Test {
    platform::DeviceRegistry registry{"/nonexistent-sysfs", "/dev", false};
    storage::SectorReader reader{registry};
    salvage::test::TempDir dir;
    TinyExfat disk;
    VectorRecordSink sink;
    ScanProgress progress;

    ExfatScanResult scan() {
        const std::string path = disk.write(dir);
        const ScanTarget target = disk.target(path);
        return scanExfatBasic(VolumeReader{reader.openDevice(path)}, target, sink, progress);
    }
    std::vector<std::string> fileNames() const {
        std::vector<std::string> out;
        for (const auto& e : sink.entries) out.push_back(e.name);
        return out;
    }
};

TEST_F(ExfatReaderTest, UnknownEntryTypeEndsTheDirectory) {
    disk.fat(2, 0xFFFFFFFF);
    disk.file(2, u"before.txt", 10, 100);
    disk.raw(2, 0x84);
    disk.file(2, u"after.txt", 11, 100);
    scan();
    EXPECT_EQ(fileNames(), std::vector<std::string>{"before.txt"});
}

// An empty file has no cluster and is recorded all the same, with no data
// sector; a file that claims data but no cluster is not.
TEST_F(ExfatReaderTest, ZeroLengthFileIsRecordedWithoutData) {
    disk.fat(2, 0xFFFFFFFF);
    disk.file(2, u"empty.txt", 0, 0).file(2, u"full.txt", 10, 5).file(2, u"lost.txt", 0, 7);
    scan();
    ASSERT_EQ(fileNames(), (std::vector<std::string>{"empty.txt", "full.txt"}));
    EXPECT_EQ(sink.entries[0].sector, 0u);
    EXPECT_EQ(sink.entries[0].size, 0u);
    EXPECT_EQ(sink.entries[1].parent, 5u);
    EXPECT_EQ(sink.entries[1].sector, 16u);  // cluster 10
    EXPECT_EQ(sink.entries[1].size, 5u);
}

TEST_F(ExfatReaderTest, FatCellZeroReadsOneCluster) {
    // Root spans clusters 2 and 3 by its FAT chain; folder 4 has cell 0.
    disk.fat(2, 3);
    disk.fat(3, 0xFFFFFFFF);
    for (int i = 0; i < 5; ++i) disk.file(2, u"r" + std::u16string(1, u'0' + i), 20 + i, 1);
    disk.raw(2, 0x83);                    // the sixteenth entry fills the cluster
    disk.file(3, u"Sub", 4, 1024, true);  // continues in the second root cluster
    disk.fat(4, 0);
    disk.fat(5, 0xFFFFFFFF);
    for (int i = 0; i < 5; ++i) disk.file(4, u"s" + std::u16string(1, u'0' + i), 30 + i, 1);
    disk.raw(4, 0xA0);
    disk.file(5, u"lost.txt", 40, 1);
    const ExfatScanResult r = scan();
    EXPECT_EQ(r.files, 10u);
    const auto names = fileNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "lost.txt"), 0);
    ASSERT_EQ(sink.dirs.size(), 2u);
    EXPECT_EQ(sink.dirs[1].Name, "Sub");
    EXPECT_EQ(sink.dirs[1].self, 4u);
    EXPECT_EQ(sink.dirs[1].parent, 5u);
    EXPECT_EQ(sink.entries.back().parent, 4u);  // cluster 4 is not the root here
}

TEST_F(ExfatReaderTest, ContiguousDirectoryReadOverItsLength) {
    disk.fat(2, 0xFFFFFFFF);
    disk.file(2, u"Big", 4, 1024, true, 0x03);  // no FAT chain, two clusters
    for (int i = 0; i < 5; ++i) disk.file(4, u"a" + std::u16string(1, u'0' + i), 30 + i, 1);
    disk.raw(4, 0xA0);
    disk.file(5, u"second.txt", 40, 1);
    scan();
    const auto names = fileNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "second.txt"), 1);
}

TEST_F(ExfatReaderTest, DirectoryCyclesEnd) {
    disk.fat(2, 0xFFFFFFFF);
    disk.fat(4, 0xFFFFFFFF);
    disk.fat(5, 0xFFFFFFFF);
    disk.file(2, u"A", 4, 512, true);
    disk.file(4, u"B", 5, 512, true).file(4, u"Root again", 2, 512, true);
    disk.file(5, u"A again", 4, 512, true).file(5, u"Self", 5, 512, true);
    scan();
    // Every directory entry is recorded once; each directory is read once.
    EXPECT_EQ(sink.dirs.size(), 1u + 5u);
}

TEST(ExfatGeometry, ClusterLocations) {
    ExfatGeometry g;
    g.SPC = 8;
    g.heapClusterOffset = 4;  // ClusterHeapOffset 32
    g.partitionByteOffset = 2048 * 512;
    EXPECT_EQ(g.exfatClusterLocation(2), 32u * 512);
    EXPECT_EQ(g.clusterSector(5), 2048u + 32 + 24);
    EXPECT_EQ(g.exfatCluster(32u * 512), 2u);
    EXPECT_EQ(g.exfatCluster(32u * 512 + 1), 3u);  // rounded up between boundaries
}

TEST(ExfatGeometry, RootRecoveredFromUpcaseEntry) {
    // 4000 clusters (bitmap of 500 bytes) over 32768 sectors: 8 sectors per
    // cluster; a 5836-byte up-case table (11 sectors) at cluster 3 takes 2 clusters.
    const auto g = recoverRootGeometry(500, 3, 5836, 32768, 1000);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->SPC, 8u);
    EXPECT_EQ(g->RootStart, 5u);
    EXPECT_EQ(g->Cluster0Start, 1000u - 40);
    EXPECT_FALSE(recoverRootGeometry(0, 3, 5836, 32768, 1000));
}

}  // namespace
}  // namespace salvage::fs::exfat
