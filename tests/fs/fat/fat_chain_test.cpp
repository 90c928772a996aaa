#include "fs/fat/fat_chain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "fs/fat/memory_sector_source.h"

namespace salvage::fs {
namespace {

using test::MemorySectorSource;
using ::testing::ElementsAre;

constexpr std::uint64_t kFat = 32;

TEST(FatChain, Fat32FollowsCellsAndIgnoresUpperBits) {
    MemorySectorSource disk;
    disk.setFat32(kFat, 5, 6);
    disk.setFat32(kFat, 6, 0xF0000200);  // upper four bits are not part of the value
    disk.setFat32(kFat, 0x200, 0x0FFFFFFF);
    EXPECT_THAT(getFatChain(5, FileSystemKind::Fat32, 8, kFat, disk, {}), ElementsAre(5, 6, 0x200));
}

TEST(FatChain, EndOfChainRanges) {
    struct Case {
        FileSystemKind fileSystem;
        std::uint32_t cell;
        bool ends;
    };
    const Case cases[] = {
        {FileSystemKind::Fat32, 0x0FFFFFF7, true},  {FileSystemKind::Fat32, 0x0FFFFFF8, true},
        {FileSystemKind::Fat32, 0x0FFFFFFF, true},  {FileSystemKind::Fat32, 0xFFFFFFF8, true},
        {FileSystemKind::Fat32, 0x0FFFFFF6, false}, {FileSystemKind::Fat32, 0, true},
        {FileSystemKind::Fat32, 1, true},           {FileSystemKind::Fat16, 0xFFF7, true},
        {FileSystemKind::Fat16, 0xFFFF, true},      {FileSystemKind::Fat16, 0xFFF6, false},
        {FileSystemKind::Fat16, 1, true},
    };
    for (const auto& c : cases) {
        MemorySectorSource disk;
        const bool fat16 = c.fileSystem == FileSystemKind::Fat16;
        if (fat16)
            disk.setFat16(kFat, 3, static_cast<std::uint16_t>(c.cell));
        else
            disk.setFat32(kFat, 3, c.cell);
        // Whatever the cell points to must not matter when it ends the chain.
        const auto chain = getFatChain(3, c.fileSystem, 0x10000, kFat, disk, {});
        EXPECT_EQ(chain.size(), c.ends ? 1u : 2u) << fileSystemName(c.fileSystem) << " " << std::hex << c.cell;
    }
}

TEST(FatChain, Fat16Cells) {
    MemorySectorSource disk;
    disk.setFat16(kFat, 2, 300);  // cell of 300 is in the second FAT sector
    disk.setFat16(kFat, 300, 4);
    disk.setFat16(kFat, 4, 0xFFF8);
    EXPECT_THAT(getFatChain(2, FileSystemKind::Fat16, 4, kFat, disk, {}), ElementsAre(2, 300, 4));
    // A cell beyond SPF is not read: the chain ends before it.
    EXPECT_THAT(getFatChain(2, FileSystemKind::Fat16, 1, kFat, disk, {}), ElementsAre(2, 300));
}

TEST(FatChain, LoopingChainTerminates) {
    MemorySectorSource disk;
    disk.setFat32(kFat, 10, 11);
    disk.setFat32(kFat, 11, 12);
    disk.setFat32(kFat, 12, 10);
    EXPECT_THAT(getFatChain(10, FileSystemKind::Fat32, 1000, kFat, disk, {}), ElementsAre(10, 11, 12));
    // A cluster pointing at itself.
    disk.setFat32(kFat, 20, 20);
    EXPECT_THAT(getFatChain(20, FileSystemKind::Fat32, 1000, kFat, disk, {}), ElementsAre(20));
}

TEST(FatChain, StopsAtKnownFolderExceptForFiles) {
    MemorySectorSource disk;
    disk.setFat32(kFat, 7, 8);
    disk.setFat32(kFat, 8, 9);
    disk.setFat32(kFat, 9, 0x0FFFFFFF);
    const KnownFolderTest known = [](std::uint32_t c) { return c == 9; };
    EXPECT_THAT(getFatChain(7, FileSystemKind::Fat32, 8, kFat, disk, known), ElementsAre(7, 8));
    // The walk without a folder test (a file's chain) runs on, up to its length.
    FatCellReader cells(disk, FatCellWidth::Bits32, 8, kFat);
    EXPECT_THAT(walkFatChain(7, cells, {10, {}}), ElementsAre(7, 8, 9));
    EXPECT_THAT(walkFatChain(7, cells, {2, {}}), ElementsAre(7, 8));
}

TEST(FatChain, LengthLimitIsSpfTimes128) {
    // One FAT sector: at most 128 cells, even though the chain runs on.
    MemorySectorSource disk;
    for (std::uint32_t c = 2; c < 127; ++c) disk.setFat32(kFat, c, c + 1);
    disk.setFat32(kFat, 127, 0x0FFFFFFF);
    EXPECT_EQ(getFatChain(2, FileSystemKind::Fat32, 1, kFat, disk, {}).size(), 126u);
}

TEST(FatChain, UnreadableFatSectorEndsChain) {
    MemorySectorSource disk;
    disk.setFat32(kFat, 5, 200);  // 200 lives in FAT sector 1
    disk.unreadable.insert(kFat + 1);
    EXPECT_THAT(getFatChain(5, FileSystemKind::Fat32, 8, kFat, disk, {}), ElementsAre(5, 200));
}

// A chain 5 -> 200 -> 300 -> end written into both FATs of 8 sectors each;
// the cells of 200 and 300 lie in FAT sector 1 and 2. Each row makes other
// sectors unreadable: the mirror stands in wherever the first FAT fails.
TEST(FatChain, UnreadableSectorsOfTheFirstFatAreReadFromTheMirror) {
    constexpr std::uint64_t kMirror = kFat + 8;
    struct Case {
        const char* what;
        std::uint32_t sectorsPerFat;  // 8: cell by cell; 2048: one block of 512
        std::set<std::uint64_t> unreadable;
        std::uint64_t mirror;
        std::vector<std::uint32_t> chain;
    };
    const std::vector<Case> cases = {
        {"first FAT whole", 8, {}, kMirror, {5, 200, 300}},
        {"a sector of the first FAT", 8, {kFat + 1}, kMirror, {5, 200, 300}},
        {"no mirror", 8, {kFat + 1}, 0, {5, 200}},
        {"the same sector in both", 8, {kFat + 1, kMirror + 1}, kMirror, {5, 200}},
        {"a block of each, other sectors", 2048, {kFat + 1, kMirror + 2}, kMirror, {5, 200, 300}},
        {"a block of each, the same sector", 2048, {kFat + 1, kMirror + 1}, kMirror, {5, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemorySectorSource disk;
        const std::uint64_t mirror = c.sectorsPerFat == 8 ? kMirror : kFat + 2048;
        for (std::uint64_t fat : {kFat, mirror}) {
            disk.setFat32(fat, 5, 200);
            disk.setFat32(fat, 200, 300);
            disk.setFat32(fat, 300, 0x0FFFFFFF);
        }
        for (std::uint64_t bad : c.unreadable) disk.unreadable.insert(bad >= kMirror ? bad - kMirror + mirror : bad);
        FatCellReader cells(disk, FatCellWidth::Bits32, c.sectorsPerFat, kFat, c.mirror ? mirror : 0);
        EXPECT_EQ(walkFatChain(5, cells, {100, {}}), c.chain);
    }
}

TEST(FatChain, LargeFat32TableIsReadInBlocks) {
    MemorySectorSource disk;
    // A chain spread over FAT sectors 0..400 of a 2048-sector FAT: one block read.
    std::uint32_t c = 2;
    for (int i = 0; i < 400; ++i) {
        disk.setFat32(kFat, c, c + 128);
        c += 128;
    }
    disk.setFat32(kFat, c, 0x0FFFFFFF);
    FatCellReader cells(disk, FatCellWidth::Bits32, 2048, kFat);
    const auto chain = walkFatChain(2, cells, {2048u * 128u, {}});
    EXPECT_EQ(chain.size(), 401u);
    EXPECT_EQ(cells.readCount(), 1u);
    // The same chain on a small FAT reads sector by sector.
    FatCellReader small(disk, FatCellWidth::Bits32, 512, kFat);
    EXPECT_EQ(walkFatChain(2, small, {512u * 128u, {}}).size(), 401u);
    EXPECT_EQ(small.readCount(), 401u);
}

}  // namespace
}  // namespace salvage::fs
