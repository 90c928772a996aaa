// What the exFAT directory reader does for Deep Search: reads that end with
// their cluster and report how far they went, the parent taken from the
// first entry set on a volume without a boot sector, the cluster numbers
// that the sweep asks for, and the FAT search that continues a broken
// directory.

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

struct DeepReadTest : ::testing::Test {
    platform::DeviceRegistry registry{"/nonexistent-sysfs", "/dev", false};
    storage::SectorReader sectors{registry};
    salvage::test::TempDir dir;
    VectorRecordSink sink;
    std::string path;

    std::optional<VolumeReader> device;  // the reader keeps a reference to it

    const VolumeReader& volume() {
        if (!device || !device->device() || device->device()->devicePath() != path)
            device.emplace(VolumeReader{sectors.openDevice(path)});
        return *device;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : sink.entries) out.push_back(e.name);
        return out;
    }
    bool found(const std::string& name) const {
        const auto n = names();
        return std::find(n.begin(), n.end(), name) != n.end();
    }
};

std::u16string numbered(const char16_t* stem, int i) { return stem + std::u16string(1, char16_t(u'a' + i)); }

TEST_F(DeepReadTest, DeepReadEndsWithItsClusterAndSaysHowFarItWent) {
    TinyExfat disk(4);  // root at cluster 2: sectors 8 to 11, continued in cluster 3
    disk.fat(2, 3);
    disk.fat(3, 0xFFFFFFFF);
    for (int i = 0; i < 21; ++i) disk.file(2, numbered(u"f", i), 20, 1);
    disk.raw(2, 0x83);  // the 64th entry fills the cluster
    disk.file(3, u"next.txt", 21, 1);
    path = disk.write(dir);
    const ScanTarget target = disk.target(path);

    struct Case {
        std::uint64_t start;
        bool deep;
        std::uint64_t through;  // the value returned
        bool sawFirst, sawNext;
    };
    const Case cases[] = {
        {8, false, 4, true, true},    // along the FAT into cluster 3, ends in its first sector
        {8, true, 3, true, false},    // cluster 2 only: sectors 8 to 11
        {10, true, 1, false, false},  // from the middle of cluster 2: sectors 10 and 11
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << (c.deep ? " deep" : ""));
        sink = {};
        ExfatReader reader(volume(), ExfatGeometry::from(target), sink);
        EXPECT_EQ(reader.readExfatDirectory(c.start, 2, 0, c.deep), c.through);
        EXPECT_EQ(found("fa"), c.sawFirst);
        EXPECT_EQ(found("next.txt"), c.sawNext);
        EXPECT_TRUE(found("fu"));  // the last set of cluster 2, in sector 11
    }
}

TEST_F(DeepReadTest, ReadEndsAtTheEndEntryOfItsSector) {
    TinyExfat disk(4);
    disk.fat(2, 0xFFFFFFFF);
    for (int i = 0; i < 6; ++i) disk.file(2, numbered(u"f", i), 20, 1);  // 18 entries: into sector 9
    path = disk.write(dir);
    ExfatReader reader(volume(), ExfatGeometry::from(disk.target(path)), sink);
    EXPECT_EQ(reader.readExfatDirectory(8, 2, 0, true), 1u);
    EXPECT_EQ(sink.entries.size(), 6u);
}

// Two directories read one after the other, as the sweep meets them: the
// first (cluster 2) holds a file at cluster 10, the second (cluster 20) files
// at clusters 31 and 33.
struct TwoDirectories : DeepReadTest {
    TinyExfat disk;
    void SetUp() override {
        disk.fat(2, 0xFFFFFFFF);
        disk.fat(20, 0xFFFFFFFF);
        disk.file(2, u"a.txt", 10, 1);
        disk.file(20, u"c.txt", 31, 1).file(20, u"d.txt", 33, 1);
        path = disk.write(dir);
    }
    // Without a boot sector cluster c lies at sector Cluster0Start + c.
    ExfatGeometry unusable() const {
        ScanTarget t = disk.target(path);
        t.targetParams.Cluster0Start = TinyExfat::kHeap - 2;
        return ExfatGeometry::from(t, true);
    }
};

TEST_F(TwoDirectories, WithoutABootSectorDeepSearchTakesTheParentFromTheFirstFile) {
    struct Case {
        bool deep, unusable;
        std::uint64_t parent;
    };
    const Case cases[] = {
        {true, true, 30},   // the cluster just before c.txt's data
        {true, false, 20},  // a boot sector: the parent given
        {false, true, 20},  // Basic Search: the parent given
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.deep << c.unusable);
        sink = {};
        ExfatReader reader(volume(), c.unusable ? unusable() : ExfatGeometry::from(disk.target(path)), sink);
        reader.readExfatDirectory(disk.clusterSector(2), 2, 0, c.deep);
        reader.readExfatDirectory(disk.clusterSector(20), 20, 20, c.deep);
        ASSERT_EQ(sink.entries.size(), 3u);
        EXPECT_EQ(sink.entries[1].parent, c.parent);
        EXPECT_EQ(sink.entries[2].parent, c.parent);
        EXPECT_EQ(sink.entries[2].sector, disk.clusterSector(33));
    }
}

TEST_F(TwoDirectories, ClusterAskedForWithoutABootSectorFollowsTheLastSet) {
    ExfatReader plain(volume(), ExfatGeometry::from(disk.target(path)), sink);
    plain.readExfatDirectory(disk.clusterSector(20), 20, 20, true);
    EXPECT_EQ(plain.exfatCluster(12 * 512), 6u);  // cluster 2 starts at sector 8

    ExfatReader reader(volume(), unusable(), sink);
    reader.readExfatDirectory(disk.clusterSector(20), 20, 20, true);
    EXPECT_EQ(reader.exfatCluster(12 * 512), 34u);  // d.txt's first cluster + 1
}

// The first file that a read without boot-sector geometry meets gives the
// cluster size (whole sectors of entries from its sector on, rounded as
// n + n mod 4) and the root (the cluster before its data).
TEST_F(DeepReadTest, FirstFileWithoutGeometryGivesClusterSizeAndRoot) {
    TinyExfat disk;
    disk.fat(2, 0xFFFFFFFF);
    for (int i = 0; i < 11; ++i) disk.file(2, numbered(u"f", i), 20 + i, 1);  // 33 entries: sectors 8, 9 full
    path = disk.write(dir);
    ScanTarget t = disk.target(path);
    t.targetParams.RootStart = 0;
    ExfatReader reader(volume(), ExfatGeometry::from(t, true), sink);
    EXPECT_FALSE(reader.rootGeometryKnown());
    reader.readExfatDirectory(TinyExfat::kHeap, 0, 0, true);
    EXPECT_TRUE(reader.rootGeometryKnown());
    EXPECT_TRUE(reader.geometryRecovered());
    EXPECT_EQ(reader.geometry().SPC, 4u);
    EXPECT_EQ(reader.geometry().RootStart, 19u);

    // Once known, the next file changes nothing until the flag is cleared.
    // From sector 9 the first complete set is f g (cluster 26), with one
    // whole sector of entries before the end.
    reader.readExfatDirectory(TinyExfat::kHeap + 1, 0, 0, true);
    EXPECT_EQ(reader.geometry().SPC, 4u);
    EXPECT_EQ(reader.geometry().RootStart, 19u);
    reader.clearRootGeometryKnown();
    reader.readExfatDirectory(TinyExfat::kHeap + 1, 0, 0, true);
    EXPECT_EQ(reader.geometry().SPC, 2u);
    EXPECT_EQ(reader.geometry().RootStart, 25u);
}

// A volume whose boot sector is fine keeps its geometry when its root lacks
// an up-case entry (a damaged first root sector): the first file changes
// nothing, in either mode.
TEST_F(DeepReadTest, BootSectorGeometryIsNotReplacedByTheFirstFile) {
    TinyExfat disk;
    disk.fat(2, 0xFFFFFFFF);
    disk.file(2, u"a.txt", 10, 1);
    path = disk.write(dir);
    for (const bool deep : {false, true}) {
        sink = {};
        ExfatReader reader(volume(), ExfatGeometry::from(disk.target(path)), sink);
        reader.readExfatDirectory(TinyExfat::kHeap, 2, 0, deep);
        EXPECT_FALSE(reader.geometryRecovered());
        EXPECT_EQ(reader.geometry().SPC, 1u);
        ASSERT_EQ(sink.entries.size(), 1u);
        EXPECT_EQ(sink.entries[0].sector, disk.clusterSector(10));
    }
}

// findNextUsedFatCell starts at the cell of the first cluster that the last
// read recorded (a.txt at cluster 10), rounded down to a multiple of 4.
TEST_F(DeepReadTest, NextUsedFatCell) {
    struct Cell {
        std::uint32_t cluster, value;
    };
    struct Case {
        const char* what;
        std::vector<Cell> cells;
        std::uint32_t spf;
        std::optional<std::uint32_t> next;
    };
    const std::vector<Case> cases = {
        {"free cells passed over", {{13, 20}}, 7, 20},
        {"rounded down to cell 8", {{9, 30}, {13, 20}}, 7, 30},
        {"end of chain ends the search", {{11, 0xFFFFFFFF}, {13, 20}}, 7, std::nullopt},
        {"bad cluster ends the search", {{12, 0xFFFFFFF7}, {13, 20}}, 7, std::nullopt},
        {"free to the end of the FAT", {}, 7, std::nullopt},
        {"far cell within the FAT", {{600, 44}}, 7, 44},
        {"far cell beyond SPF sectors", {{600, 44}}, 4, std::nullopt},
        {"FAT place unknown", {{13, 20}}, 0, std::nullopt},
        {"far cell within a FAT longer than the device", {{600, 44}}, 0xFFFFFFFF, 44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TinyExfat disk;
        disk.fatMedia();
        disk.fat(2, 0xFFFFFFFF);
        disk.file(2, u"a.txt", 10, 1).file(2, u"b.txt", 40, 1);
        for (const auto& cell : c.cells) disk.fat(cell.cluster, cell.value);
        path = disk.write(dir, std::string("fat_") + std::to_string(&c - cases.data()) + ".img");
        ScanTarget t = disk.target(path);
        t.targetParams.SPF = c.spf;
        if (c.spf == 0) t.targetParams.fatByteOffset = 0;
        sink = {};
        ExfatReader reader(volume(), ExfatGeometry::from(t), sink);
        EXPECT_FALSE(reader.findNextUsedFatCell());  // nothing read yet: from cell 0, the media cells
        reader.readExfatDirectory(disk.clusterSector(2), 2, 0, true);
        EXPECT_EQ(reader.findNextUsedFatCell(), c.next);
    }
}

// The FAT length comes from the boot sector: a damaged one (2^32 - 1
// sectors) over cells that are free up to the device's end ends the search
// there, not after 2^39 cells.
TEST_F(DeepReadTest, NextUsedFatCellEndsAtTheDevicesEnd) {
    TinyExfat disk;
    disk.file(2, u"a.txt", 10, 1);
    path = disk.write(dir);
    ScanTarget t = disk.target(path);
    t.targetParams.SPF = 0xFFFFFFFF;
    t.targetParams.fatByteOffset = 16 * 512;  // nothing but zeros from here to the end of the image
    ExfatReader reader(volume(), ExfatGeometry::from(t), sink);
    reader.readExfatDirectory(disk.clusterSector(2), 2, 0, true);
    ASSERT_EQ(names(), std::vector<std::string>{"a.txt"});
    EXPECT_FALSE(reader.findNextUsedFatCell());
}

}  // namespace
}  // namespace salvage::fs::exfat
