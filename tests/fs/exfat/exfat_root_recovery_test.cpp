// The Basic exFAT scan of a volume whose boot sector gave no parameters:
// the root directory is looked for and the geometry worked out from its
// allocation-bitmap and up-case entries.
//
// The volume: 4 sectors a cluster from sector 8; bitmap at cluster 2, a
// 100-byte up-case table at cluster 3, the root at cluster 4 (sector 16),
// a.txt at 5, folder Sub at 6 holding b.txt at 7; FAT at sector 1.

#include <gtest/gtest.h>

#include <algorithm>

#include "fs/exfat/exfat_reader.h"
#include "platform/device_registry.h"
#include "storage/sector_reader.h"
#include "support/test_support.h"
#include "tiny_exfat.h"

namespace salvage::fs::exfat {
namespace {

using test::TinyExfat;

std::vector<std::uint8_t> upcaseTable() {
    std::vector<std::uint8_t> t(100);
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return t;
}

struct RootRecoveryTest : ::testing::Test {
    platform::DeviceRegistry registry{"/nonexistent-sysfs", "/dev", false};
    storage::SectorReader sectors{registry};
    salvage::test::TempDir dir;
    TinyExfat disk{4};
    VectorRecordSink sink;
    ScanProgress progress;
    FoundFileList found;

    void build(bool upcaseIntact) {
        disk.fatMedia();
        disk.fat(2, 0xFFFFFFFF);
        disk.fat(3, 0xFFFFFFFF);
        disk.fat(4, 0xFFFFFFFF);
        disk.fat(6, 0xFFFFFFFF);
        const auto table = upcaseTable();
        disk.entry(4, 0x83);
        disk.entry(4, 0x81, 2, 2);  // 14 clusters: 2 bytes of bitmap
        disk.entry(4, 0x82, 3, table.size(), exfatTableChecksum(ByteSpan(table)));
        disk.file(4, u"a.txt", 5, 600).file(4, u"Sub", 6, 2048, true);
        disk.file(6, u"b.txt", 7, 700);
        auto stored = table;
        if (!upcaseIntact) stored[10] ^= 0xFF;
        disk.bytesAt(disk.clusterSector(3), stored);
    }

    // A target whose boot sector gave nothing: both parameter instances empty.
    ExfatScanResult scan(std::uint64_t partitionEnd, PartitionParams& working, ScanTarget& target,
                         const std::string& image = "tiny.img") {
        target.devicePath = disk.write(dir, image);
        target.fileSystem = FileSystemKind::Exfat;
        target.endSector = TinyExfat::kSectors;
        target.partitionEnd = partitionEnd;
        const GeometryFound store = [&](const ExfatGeometry& g) {
            g.storeInto(working);
            g.storeInto(target.targetParams);
        };
        return scanExfatBasic(VolumeReader{sectors.openDevice(target.devicePath)}, target, sink, progress, store,
                              &found);
    }
};

TEST_F(RootRecoveryTest, GeometryFromTheBitmapAndUpcaseEntries) {
    struct Case {
        std::uint64_t partitionEnd;  // listed size: 64 is the volume, 512 misleads the estimate
        bool upcaseIntact;
        bool recovered;
    };
    const Case cases[] = {
        {64, true, true},
        {512, true, true},    // the up-case table's checksum picks the cluster size
        {64, false, true},    // the estimate stands without a checksum to confirm it
        {512, false, false},  // nothing to go by
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.partitionEnd << (c.upcaseIntact ? " intact" : " damaged"));
        disk = TinyExfat(4);
        sink = {};
        found.clear();
        build(c.upcaseIntact);
        PartitionParams working;
        ScanTarget target;
        const ExfatScanResult r = scan(c.partitionEnd, working, target, "case" + std::to_string(&c - cases) + ".img");
        ASSERT_EQ(sink.dirs.size(), 2u);  // KVR_Miscellaneous and Sub
        EXPECT_EQ(sink.dirs[1].Name, "Sub");
        if (!c.recovered) {
            EXPECT_TRUE(sink.entries.empty());
            EXPECT_EQ(working.SPC, 0u);
            continue;
        }
        EXPECT_TRUE(r.rootFound);
        ASSERT_EQ(sink.entries.size(), 2u);
        EXPECT_EQ(sink.entries[0].name, "a.txt");
        EXPECT_EQ(sink.entries[0].parent, kRootParent);
        EXPECT_EQ(sink.entries[0].sector, disk.clusterSector(5));
        EXPECT_EQ(sink.entries[0].size, 600u);
        EXPECT_EQ(sink.entries[1].name, "b.txt");
        EXPECT_EQ(sink.entries[1].parent, 6u);
        EXPECT_EQ(sink.entries[1].sector, disk.clusterSector(7));
        EXPECT_EQ(sink.dirs[1].parent, kRootParent);
        EXPECT_EQ(sink.dirs[1].Sector, disk.clusterSector(6));
        // Both instances hold what a boot sector would have said.
        for (const PartitionParams* p : {&working, &target.targetParams}) {
            EXPECT_EQ(p->SPC, 4u);
            EXPECT_EQ(p->RootStart, 4u);
            EXPECT_EQ(p->Cluster0Start, TinyExfat::kHeap);
            EXPECT_EQ(p->heapClusterOffset, 2u);
            EXPECT_EQ(p->partitionByteOffset, 0u);
            EXPECT_EQ(p->fatByteOffset, 512u);  // the FAT found at sector 1
            EXPECT_EQ(p->firstFAT, 1u);
        }
        EXPECT_EQ(found.names(), (std::vector<std::string>{"a.txt", "b.txt"}));
    }
}

TEST_F(RootRecoveryTest, NoRootDirectoryNothingFound) {
    disk.file(4, u"a.txt", 5, 600);  // a directory, but not the root
    PartitionParams working;
    ScanTarget target;
    const ExfatScanResult r = scan(64, working, target);
    EXPECT_FALSE(r.rootFound);
    ASSERT_EQ(sink.dirs.size(), 1u);
    EXPECT_EQ(sink.dirs[0].Name, "KVR_Miscellaneous");
    EXPECT_TRUE(sink.entries.empty());
    EXPECT_EQ(working, PartitionParams{});
}

// The root's own FAT chain is followed once the FAT is found: a root of two
// clusters (4 and 8) lists the file in its second cluster.
TEST_F(RootRecoveryTest, RootChainFollowedThroughTheFoundFat) {
    build(true);
    disk.fat(4, 8);
    disk.fat(8, 0xFFFFFFFF);
    for (int i = 0; i < 18; ++i) disk.file(4, u"f" + std::u16string(1, char16_t(u'a' + i)), 9, 1);
    disk.raw(4, 0xA0);  // the 64th entry fills the root's first cluster
    disk.file(8, u"second.txt", 9, 1);
    PartitionParams working;
    ScanTarget target;
    scan(64, working, target);
    const auto second =
        std::find_if(sink.entries.begin(), sink.entries.end(), [](const auto& e) { return e.name == "second.txt"; });
    ASSERT_NE(second, sink.entries.end());
    EXPECT_EQ(second->parent, kRootParent);
}

}  // namespace
}  // namespace salvage::fs::exfat
