// The arithmetic of the exFAT root-geometry recovery and the locator's
// recognition of boot and root-directory sectors.

#include "fs/exfat/exfat_geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fs/exfat/exfat_volume_locator.h"
#include "fs/exfat/found_file_list.h"

namespace salvage::fs::exfat {
namespace {

TEST(ExfatClusterEstimate, QuotientRoundedDownToAPowerOfTwo) {
    struct Case {
        std::uint64_t bitmapLength, partitionSectors;
        std::uint32_t spc;
    };
    const Case cases[] = {
        // The fixture volume: 3584 clusters of 8 sectors after a heap offset
        // of 4096 sectors give 9.14 sectors a cluster; rounding up would say 16.
        {448, 32768, 8},
        {500, 32768, 8},            // 8.19
        {1, 8, 1},                  // 8 clusters over 8 sectors
        {122'000, 62'521'344, 64},  // a 32 GB card: 976000 clusters of 32 KiB
        {0, 32768, 1},              // no bitmap length
        {1, 1ull << 40, 65536},     // never beyond 32 MiB clusters
        {10, 40, 1},                // fewer sectors than clusters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitmapLength << " / " << c.partitionSectors);
        EXPECT_EQ(estimateClusterSectors(c.bitmapLength, c.partitionSectors), c.spc);
    }
}

TEST(ExfatRootGeometry, RootFollowsTheUpcaseTable) {
    // 5836-byte table at cluster 3: two clusters of 8 sectors, one of 16.
    auto g = rootGeometryFor(8, 3, 5836, 4120);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->RootStart, 5u);
    EXPECT_EQ(g->Cluster0Start, 4120u - 40);
    EXPECT_EQ(g->heapClusterOffset, 510u);
    g = rootGeometryFor(16, 3, 5836, 4120);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->RootStart, 4u);
    // A table of exactly one cluster, and an empty one, take one cluster.
    EXPECT_EQ(rootGeometryFor(8, 3, 4096, 4120)->RootStart, 4u);
    EXPECT_EQ(rootGeometryFor(8, 3, 0, 4120)->RootStart, 4u);
    // A root that would lie before the device start, or no cluster size.
    EXPECT_FALSE(rootGeometryFor(8, 3, 5836, 39));
    EXPECT_FALSE(rootGeometryFor(0, 3, 5836, 4120));
    EXPECT_FALSE(rootGeometryFor(8, 0, 5836, 4120));
    // A Cluster0Start between cluster boundaries gives the next whole cluster.
    EXPECT_EQ(rootGeometryFor(8, 3, 5836, 4121)->heapClusterOffset, 511u);
}

TEST(ExfatRootGeometry, TableChecksumRotatesRight) {
    const std::array<std::uint8_t, 2> bytes{1, 2};
    EXPECT_EQ(exfatTableChecksum(ByteSpan(bytes)), 0x80000002u);
    EXPECT_EQ(exfatTableChecksum({}), 0u);
}

TEST(ExfatRootGeometry, StoredTheWayABootSectorFillsTheParameters) {
    ExfatGeometry g;
    g.partitionByteOffset = 2048 * 512;
    g.SPC = 8;
    g.heapClusterOffset = 512;
    g.RootStart = 5;
    g.fatByteOffset = 2048 * 512;
    g.SPF = 32;
    PartitionParams p;
    g.storeInto(p);
    EXPECT_EQ(p.SPC, 8u);
    EXPECT_EQ(p.RootStart, 5u);
    EXPECT_EQ(p.Cluster0Start, 4096u);
    EXPECT_EQ(p.heapClusterOffset, 512u);
    EXPECT_EQ(p.partitionByteOffset, 2048u * 512);
    EXPECT_EQ(p.firstFAT, 2048u);
    EXPECT_EQ(p.secondFAT, 2080u);
    EXPECT_EQ(p.SPF, 32u);
    // Read back through a target, the clusters lie where they lay.
    ScanTarget t;
    t.targetParams = p;
    EXPECT_EQ(ExfatGeometry::from(t).clusterSector(5), g.clusterSector(5));
    EXPECT_EQ(g.clusterSector(5), 2048u + 4096 + 24);
}

std::array<std::uint8_t, 512> sectorOf(std::initializer_list<std::uint8_t> types, std::uint32_t firstCluster = 2) {
    std::array<std::uint8_t, 512> s{};
    std::size_t i = 0;
    for (const std::uint8_t t : types) {
        s[i * 32] = t;
        s[i * 32 + 20] = static_cast<std::uint8_t>(firstCluster);
        s[i * 32 + 24] = 1;  // data length
        ++i;
    }
    return s;
}

TEST(ExfatVolumeLocator, RootDirectorySector) {
    struct Case {
        std::initializer_list<std::uint8_t> types;
        std::uint32_t firstCluster;
        bool root;
    };
    const Case cases[] = {
        {{0x83, 0x81, 0x82, 0x85}, 2, true},
        {{0x81, 0x82}, 2, true},              // no label
        {{0x03, 0xA0, 0x81, 0x82}, 2, true},  // empty label, volume GUID
        {{0x83, 0x81, 0x81, 0x82}, 2, true},  // two bitmaps (TexFAT)
        {{0x83, 0x82, 0x81}, 2, false},       // up-case before the bitmap
        {{0x83, 0x81, 0x85}, 2, false},       // no up-case table
        {{0x85, 0xC0, 0xC1}, 2, false},       // an ordinary directory
        {{0x83, 0x81, 0x82}, 0, false},       // entries that point nowhere
        {{0x83, 0x83, 0x83, 0x81, 0x82}, 2, false},
    };
    for (const auto& c : cases) {
        const auto sector = sectorOf(c.types, c.firstCluster);
        SCOPED_TRACE(testing::Message() << std::hex << int(sector[0]) << " " << int(sector[32]) << " "
                                        << int(sector[64]));
        EXPECT_EQ(looksLikeRootDirectory(sector.data()), c.root);
    }
}

TEST(ExfatVolumeLocator, BootSectorGeometry) {
    std::array<std::uint8_t, 512> s{};
    const char name[] = "EXFAT   ";
    std::copy(name, name + 8, s.begin() + 3);
    auto put32 = [&](std::size_t o, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s[o + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(80, 2048);  // FatOffset
    put32(84, 32);    // FatLength
    put32(88, 4096);  // ClusterHeapOffset
    put32(96, 5);     // root cluster
    s[108] = 9;
    s[109] = 3;
    s[510] = 0x55;
    s[511] = 0xAA;
    auto g = geometryFromBootSector(s.data(), 100);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->clusterSector(5), 100u + 4096 + 24);
    EXPECT_EQ(g->fatByteOffset, 2048u * 512);
    EXPECT_EQ(g->SPF, 32u);

    auto broken = s;
    broken[511] = 0;
    EXPECT_FALSE(geometryFromBootSector(broken.data(), 0));
    broken = s;
    broken[108] = 13;  // 8192-byte sectors: no exFAT has them
    EXPECT_FALSE(geometryFromBootSector(broken.data(), 0));
    broken = s;
    broken[108] = 8;  // 256-byte sectors
    EXPECT_FALSE(geometryFromBootSector(broken.data(), 0));

    // 4096-byte sectors: every count in 512-byte units, eight to a sector.
    auto large = s;
    large[108] = 12;
    const auto g4 = geometryFromBootSector(large.data(), 100);
    ASSERT_TRUE(g4);
    EXPECT_EQ(g4->SPC, 64u);
    EXPECT_EQ(g4->SPF, 32u * 8);
    EXPECT_EQ(g4->fatByteOffset, 2048u * 4096);
    EXPECT_EQ(g4->clusterSector(5), 100u + 4096 * 8 + 3 * 64);
    broken = s;
    broken[96] = 1;  // no root cluster
    EXPECT_FALSE(geometryFromBootSector(broken.data(), 0));
    broken = s;
    broken[3] = 'N';
    EXPECT_FALSE(geometryFromBootSector(broken.data(), 0));
}

TEST(FoundFileList, EmptiedWhenItHoldsMoreThanFiftyNames) {
    FoundFileList list;
    for (int i = 0; i < 51; ++i) list.add("f" + std::to_string(i));
    EXPECT_EQ(list.names().size(), 51u);
    list.add("next");
    EXPECT_EQ(list.names(), std::vector<std::string>{"next"});
}

}  // namespace
}  // namespace salvage::fs::exfat
