#include "fs/fat/subfolder_names.h"
#include "search/basic/subfolder_naming.h"

#include <cstring>

#include <gtest/gtest.h>

#include "fs/fat/fat_test_builders.h"
#include "fs/fat/memory_sector_source.h"

namespace salvage::fs {
namespace {

using namespace salvage::fs::test;

struct Tree {
    results::ResultsTree tree;
    results::TreeItem folder, a, b, stranger;
    Tree() {
        const auto root = tree.insertItem(results::kNoItem, "Root", results::kRootImage);
        folder = tree.insertFolder(root, "DIR_100", {.name = "DIR_100", .self = 100, .parent = 0});
        a = tree.insertFolder(folder, "DIR_200", {.name = "DIR_200", .self = 200, .parent = 100});
        b = tree.insertFolder(folder, "DIR_300", {.name = "DIR_300", .self = 300, .parent = 100});
        // A child whose parent number is another folder's keeps its name.
        stranger = tree.insertFolder(folder, "DIR_400", {.name = "DIR_400", .self = 400, .parent = 999});
    }
};

std::vector<Entry> directory() {
    auto entries = concat(longNameEntries(u"Holiday Photos", true), {deletedShortEntry("OLIDAY~1   ", 0x10, 200, 0)});
    entries = concat(entries, longNameEntries(u"Holiday Photos"));
    entries.push_back(shortEntry("HOLIDA~2   ", 0x10, 300, 0));
    entries.push_back(shortEntry("OTHER      ", 0x10, 400, 0));
    entries.push_back(shortEntry("FILE    TXT", 0x20, 500, 10));
    return entries;
}

TEST(SubfolderNames, ReadsFolderEntriesOnly) {
    auto sectors = layEntries(directory(), 1);
    const auto found = readSubfolderNames(SectorSpan(sectors[0]), 7);
    ASSERT_EQ(found.folders.size(), 3u);
    EXPECT_EQ(found.folders[0].name, "Holiday Photos");
    EXPECT_TRUE(found.folders[0].deleted);
    EXPECT_EQ(found.folders[1].cluster, 300u);
    EXPECT_TRUE(found.endOfDirectory);
}

TEST(SubfolderNames, RenamesChildrenFromTheDirectory) {
    for (bool deep : {false, true}) {
        Tree t;
        MemorySectorSource disk;
        SubfolderNamingContext ctx;
        ctx.source = &disk;
        ctx.fileSystem = FileSystemKind::Fat32;
        ctx.geometry.SPF = 8;
        ctx.geometry.SPC = 1;
        ctx.geometry.firstFAT = 32;
        ctx.geometry.Cluster0Start = 1000;
        disk.setFat32(32, 100, 0x0FFFFFFF);
        auto sectors = layEntries(directory(), 1);
        std::memcpy(disk.sector(1100).data(), sectors[0].data(), 512);
        search::nameSubfoldersFromDirectory(ctx, t.tree, t.folder, 100, deep);
        EXPECT_EQ(t.tree.text(t.a), "Holiday Photos");
        EXPECT_EQ(t.tree.folderNode(t.a)->name, "Holiday Photos");
        EXPECT_EQ(t.tree.folderNode(t.a)->deleted, 1u);
        EXPECT_EQ(t.tree.text(t.b), deep ? "Holiday Photos_300" : "Holiday Photos");
        EXPECT_EQ(t.tree.folderNode(t.b)->deleted, 0u);
        EXPECT_EQ(t.tree.text(t.stranger), "DIR_400");
    }
}

}  // namespace
}  // namespace salvage::fs
