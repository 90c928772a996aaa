#include "fs/fat/fat_folder_listing.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fs/fat/fat_test_builders.h"
#include "fs/fat/memory_sector_source.h"

namespace salvage::fs {
namespace {

using namespace salvage::fs::test;
namespace col = results::col;

constexpr std::uint32_t kEoc = 0x0FFFFFFF;

// A FAT32 layout with one sector per cluster: FAT at 32 (SPF sectors),
// cluster 0 at sector 2000.
struct Fat32Disk {
    MemorySectorSource disk;
    FatGeometry params;

    explicit Fat32Disk(std::uint32_t spf = 1024) {
        params.SPF = spf;
        params.SPC = 1;
        params.firstFAT = 32;
        params.RootStart = 2;
        params.Cluster0Start = 2000;
    }
    std::uint64_t sectorOf(std::uint32_t cluster) const { return params.Cluster0Start + cluster; }
    void putEntries(std::uint32_t cluster, const std::vector<Entry>& entries, std::size_t clusters = 1) {
        auto sectors = layEntries(entries, clusters);
        for (std::size_t i = 0; i < clusters; ++i) {
            auto& s = disk.sector(sectorOf(cluster) + i);
            std::memcpy(s.data(), sectors[i].data(), 512);
        }
    }
    FatListingContext context() const {
        FatListingContext ctx;
        ctx.source = &disk;
        ctx.fileSystem = FileSystemKind::Fat32;
        ctx.geometry = params;
        ctx.byteLimit = 1ull << 40;
        return ctx;
    }
};

TEST(FatFolderListing, RowsCarryTheColumns) {
    Fat32Disk d;
    d.disk.setFat32(32, 2, kEoc);
    d.putEntries(2, concat(longNameEntries(u"Holiday photo.jpeg"),
                           {shortEntry("HOLIDA~1JPG", 0x20, 40, 3000, fatDate(2021, 7, 4), fatTime(9, 8, 6)),
                            shortEntry("SUB        ", 0x10, 50, 0), deletedShortEntry("GONE    TXT", 0x20, 60, 10)}));
    std::vector<results::FileRow> rows;
    const auto listing = listFatFolder(d.context(), rows, 0);
    ASSERT_EQ(rows.size(), 2u);  // the folder entry is not a file row
    EXPECT_TRUE(listing.endedAtEndOfDirectory);
    EXPECT_EQ(rows[0][col::Name], "Holiday photo.jpg");
    EXPECT_EQ(rows[0][col::Type], "Image File");
    EXPECT_EQ(rows[0][col::Size], "3000");
    EXPECT_EQ(rows[0][col::Date], "04-JUL-2021");
    EXPECT_EQ(rows[0][col::Time], "09:08:06");
    EXPECT_EQ(rows[0][col::SelfCluster], "40");
    EXPECT_EQ(rows[0][col::SFN], "HOLIDA~1.JPG");
    EXPECT_EQ(rows[0][col::BasicINDX], "");
    EXPECT_FALSE(rows[0].deleted);
    EXPECT_EQ(rows[1][col::Name], "_ONE.TXT");
    EXPECT_TRUE(rows[1].deleted);

    auto deep = d.context();
    deep.columns = &results::entryListColumns();
    deep.fileSystemIndex = 3;
    rows.clear();
    listFatFolder(deep, rows, 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][col::DeepFILE_SYS], "3");
    EXPECT_EQ(rows[0][col::Attr], "32");
}

TEST(FatFolderListing, HighHalfCorrectionOfFirstFile) {
    // Folder at cluster 65536 + 10 with a deleted entry among the first six;
    // its first file has stored cluster 500 and a zero high half.
    Fat32Disk d;
    const std::uint32_t folder = 65536 + 10;
    d.disk.setFat32(32, folder, kEoc);
    d.putEntries(folder, {deletedShortEntry("FIRST   TXT", 0x20, 500, 100),
                          deletedShortEntry("OLD     TXT", 0x20, 520, 100), shortEntry("NEW     TXT", 0x20, 540, 100)});
    std::vector<results::FileRow> rows;
    const auto listing = listFatFolder(d.context(), rows, folder);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][col::BasicINDX], "65535");
    EXPECT_EQ(listing.files[0].effectiveCluster, 65536u + 500);
    EXPECT_EQ(rows[1][col::BasicINDX], "65535");
    EXPECT_EQ(listing.files[1].effectiveCluster, 65536u + 520);
    // A live entry's cluster is the file system's own: never corrected.
    EXPECT_EQ(rows[2][col::BasicINDX], "");
    EXPECT_EQ(listing.files[2].effectiveCluster, 540u);

    // A file whose stored high half survived is not corrected.
    Fat32Disk e;
    e.disk.setFat32(32, folder, kEoc);
    e.putEntries(folder, {deletedShortEntry("OLD     TXT", 0x20, 65536 + 480, 100)});
    rows.clear();
    const auto intact = listFatFolder(e.context(), rows, folder);
    EXPECT_EQ(rows[0][col::BasicINDX], "");
    EXPECT_EQ(intact.files[0].effectiveCluster, 65536u + 480);
}

TEST(FatFolderListing, LowHalvesThatWrapRaiseTheHighBase) {
    Fat32Disk d;
    d.disk.setFat32(32, 3, kEoc);
    // 65000 holds 1000 clusters; the next file's low half wrapped to 200.
    d.putEntries(3, {deletedShortEntry("BIG     DAT", 0x20, 65000, 1000 * 512), shortEntry("EMPTY   TXT", 0x20, 0, 0),
                     deletedShortEntry("NEXT    DAT", 0x20, 200, 512)});
    std::vector<results::FileRow> rows;
    const auto listing = listFatFolder(d.context(), rows, 3);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][col::BasicINDX], "");
    // A zero-length file has no clusters: it neither wraps nor takes a correction.
    EXPECT_EQ(rows[1][col::BasicINDX], "");
    EXPECT_EQ(rows[2][col::BasicINDX], "65535");
    EXPECT_EQ(listing.files[2].effectiveCluster, 65536u + 200);
}

// A live file written after a deletion takes over freed clusters anywhere in
// the folder's neighbourhood; the deleted files after it keep their clusters.
// And no correction may point past the volume's last cluster.
TEST(FatFolderListing, ReusedClustersAndTheVolumeEndRaiseNoHighBase) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::uint64_t volumeEndSector;
        std::vector<std::uint64_t> effective;
    };
    const std::vector<Case> cases = {
        {"live file reusing earlier clusters",
         {deletedShortEntry("A1      BIN", 0x20, 100, 4 * 512), shortEntry("A2      BIN", 0x20, 104, 4 * 512),
          shortEntry("A3      BIN", 0x20, 108, 4 * 512), shortEntry("NEWFILE BIN", 0x20, 100, 4 * 512),
          deletedShortEntry("B1      BIN", 0x20, 112, 4 * 512), deletedShortEntry("B2      BIN", 0x20, 116, 4 * 512)},
         0,
         {100, 104, 108, 100, 112, 116}},
        {"wrap that would leave the volume",
         {deletedShortEntry("BIG     DAT", 0x20, 6000, 100 * 512), deletedShortEntry("NEXT    DAT", 0x20, 200, 512)},
         2000 + 20000,
         {6000, 200}},
        {"wrap inside the volume",
         {deletedShortEntry("BIG     DAT", 0x20, 6000, 100 * 512), deletedShortEntry("NEXT    DAT", 0x20, 200, 512)},
         2000 + 70000,
         {6000, 65536 + 200}},
    };
    for (const auto& c : cases) {
        Fat32Disk d;
        d.disk.setFat32(32, 3, kEoc);
        d.putEntries(3, c.entries);
        FatListingContext ctx = d.context();
        ctx.volumeEndSector = c.volumeEndSector;
        std::vector<results::FileRow> rows;
        const auto listing = listFatFolder(ctx, rows, 3);
        ASSERT_EQ(listing.files.size(), c.effective.size()) << c.what;
        for (std::size_t i = 0; i < c.effective.size(); ++i)
            EXPECT_EQ(listing.files[i].effectiveCluster, c.effective[i]) << c.what << ", file " << i;
    }
}

// A long name whose parts end one cluster of the folder while its 8.3 entry
// starts the next, which lies elsewhere on the disk: the parts are read from
// the folder's previous cluster, not from the sector just before on the disk.
TEST(FatFolderListing, LongNameRunsBackIntoThePreviousClusterOfTheChain) {
    Fat32Disk d;
    d.disk.setFat32(32, 10, 20);
    d.disk.setFat32(32, 20, kEoc);
    std::vector<Entry> first(14, shortEntry("FILLER  TXT", 0x20, 100, 10));
    const auto parts = longNameEntries(u"Hidden notes.txt");
    ASSERT_EQ(parts.size(), 2u);
    first.insert(first.end(), parts.begin(), parts.end());
    d.putEntries(10, first);
    d.putEntries(20, {shortEntry("HIDDEN~1TXT", 0x22, 200, 1000)});
    // The sector before cluster 20 on the disk holds another name's parts.
    d.putEntries(19, longNameEntries(u"Somebody else's.txt"));
    std::vector<results::FileRow> rows;
    listFatFolder(d.context(), rows, 10);
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows.back()[col::Name], "Hidden notes.txt");
    EXPECT_EQ(rows.back()[col::SFN], "HIDDEN~1.TXT");
}

TEST(FatFolderListing, BrokenFolderContinuesAfterItsLastFile) {
    // A deleted folder at cluster 100 (its FAT cell cleared) whose entries fill
    // the cluster; its last file occupies cluster 101; the folder goes on in 102.
    Fat32Disk d;
    std::vector<Entry> first;
    for (int i = 0; i < 15; ++i) first.push_back(shortEntry("F" + std::to_string(10 + i) + "     TXT", 0x20, 0, 0));
    first.push_back(shortEntry("LAST    TXT", 0x20, 101, 300));
    d.putEntries(100, first);
    d.putEntries(102, {shortEntry("MORE    TXT", 0x20, 103, 10)});
    std::vector<results::FileRow> rows;
    auto listing = listFatFolder(d.context(), rows, 100);
    ASSERT_EQ(rows.size(), 17u);
    EXPECT_EQ(rows[16][col::Name], "MORE.TXT");
    EXPECT_TRUE(listing.endedAtEndOfDirectory);

    // Not when the next cluster is a known folder, nor outside Basic Search.
    auto ctx = d.context();
    ctx.knownFolder = [](std::uint32_t c) { return c == 102; };
    rows.clear();
    listFatFolder(ctx, rows, 100);
    EXPECT_EQ(rows.size(), 16u);
    ctx = d.context();
    ctx.continueBrokenFolders = false;
    rows.clear();
    listFatFolder(ctx, rows, 100);
    EXPECT_EQ(rows.size(), 16u);
}

TEST(FatFolderListing, ContinuationThatComesBackEnds) {
    // Cluster 200 is full; its last file points at 201, which holds a full
    // set of entries whose last file points back at 199 → 200 again.
    Fat32Disk d;
    std::vector<Entry> a(15, shortEntry("A       TXT", 0x20, 0, 0));
    a.push_back(shortEntry("TOB     TXT", 0x20, 200, 512));  // ends right before 201
    std::vector<Entry> b(15, shortEntry("B       TXT", 0x20, 0, 0));
    b.push_back(shortEntry("TOA     TXT", 0x20, 199, 512));  // points back at 200
    d.putEntries(200, a);
    d.putEntries(201, b);
    std::vector<results::FileRow> rows;
    listFatFolder(d.context(), rows, 200);
    EXPECT_EQ(rows.size(), 32u);
}

TEST(FatFolderListing, Fat16RootAreaAndUnreadableSectors) {
    MemorySectorSource disk;
    FatGeometry params;
    params.SPF = 4;
    params.SPC = 4;
    params.firstFAT = 1;
    params.RootStart = 9;
    params.RootSectors = 2;
    params.Cluster0Start = 11 - 8;
    auto sectors = layEntries({shortEntry("ONE     TXT", 0x20, 2, 1)}, 1);
    std::memcpy(disk.sector(9).data(), sectors[0].data(), 512);
    std::fill(sectors[0].begin(), sectors[0].end(), 0);
    std::vector<Entry> second(16, shortEntry("TWO     TXT", 0x01, 3, 1));
    auto s2 = layEntries(second, 1);
    std::memcpy(disk.sector(10).data(), s2[0].data(), 512);
    // The first sector is full of files, so the listing reads the second.
    std::vector<Entry> firstFull(16, shortEntry("ONE     TXT", 0x20, 2, 1));
    auto s1 = layEntries(firstFull, 1);
    std::memcpy(disk.sector(9).data(), s1[0].data(), 512);
    FatListingContext ctx;
    ctx.source = &disk;
    ctx.fileSystem = FileSystemKind::Fat16;
    ctx.geometry = params;
    std::vector<results::FileRow> rows;
    listFatFolder(ctx, rows, 0);
    EXPECT_EQ(rows.size(), 32u);

    disk.unreadable.insert(9);
    rows.clear();
    listFatFolder(ctx, rows, 0);
    EXPECT_EQ(rows.size(), 16u);
    EXPECT_EQ(rows[0][col::Name], "TWO.TXT");
}

TEST(FatFolderListing, CancelEndsTheListing) {
    Fat32Disk d;
    d.disk.setFat32(32, 2, kEoc);
    d.putEntries(2, {shortEntry("A       TXT", 0x20, 5, 1)});
    auto ctx = d.context();
    ctx.hooks.cancelled = [] { return true; };
    std::vector<results::FileRow> rows;
    const auto listing = listFatFolder(ctx, rows, 0);
    EXPECT_TRUE(listing.stopped);
    EXPECT_TRUE(rows.empty());
}

}  // namespace
}  // namespace salvage::fs
