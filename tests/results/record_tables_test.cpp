// The record tables: row order, hashed lookups, in-place deletion, sorting.

#include <gtest/gtest.h>

#include "results/entry_vector.h"
#include "results/folder_table.h"
#include "results/root_name_table.h"
#include "results/tree_item_table.h"

namespace salvage::results {
namespace {

DirRecord dir(std::uint64_t self, std::uint64_t parent, std::string name = {}) {
    DirRecord r;
    r.self = self;
    r.parent = parent;
    r.Name = std::move(name);
    return r;
}

std::vector<std::uint64_t> selves(const FolderTable& t) {
    std::vector<std::uint64_t> out;
    for (const DirRecord& r : t.rows()) out.push_back(r.self);
    return out;
}

TEST(FolderTable, AddDirRecordNamesUnnamedFoldersBySelf) {
    FolderTable t;
    addDirRecord(t, dir(1234, 0));
    addDirRecord(t, dir(7, 0, "Photos"));
    EXPECT_EQ(t.row(0)->Name, "DIR_1234");
    EXPECT_EQ(t.row(1)->Name, "Photos");
}

TEST(FolderTable, ErasedRowsLeaveIndicesOfOthersValidAndVanishFromLookups) {
    FolderTable t;
    for (std::uint64_t s : {10, 11, 12, 13}) t.append(dir(s, 3));
    ASSERT_TRUE(t.erase(1));
    EXPECT_FALSE(t.erase(1));
    EXPECT_FALSE(t.row(1).has_value());
    EXPECT_EQ(t.row(2)->self, 12u);
    EXPECT_EQ(t.liveCount(), 3u);
    EXPECT_EQ(t.rowsWithParent(3), (std::vector<std::size_t>{0, 2, 3}));
    EXPECT_TRUE(t.rowsWithSelf(11).empty());
    t.compact();
    EXPECT_EQ(selves(t), (std::vector<std::uint64_t>{10, 12, 13}));
    EXPECT_EQ(t.rowsWithSelf(13), (std::vector<std::size_t>{2}));
}

TEST(FolderTable, OpenRowsSkipPlacedAndRemovePlacedKeepsOrder) {
    FolderTable t;
    for (std::uint64_t s : {1, 2, 3, 4, 5}) t.append(dir(s, 9));
    t.setPlaced(1);
    t.setPlaced(3);
    EXPECT_EQ(t.openRowsWithParent(9), (std::vector<std::size_t>{0, 2, 4}));
    t.removePlaced();
    EXPECT_EQ(selves(t), (std::vector<std::uint64_t>{1, 3, 5}));
    EXPECT_EQ(t.rowsWithSelf(5), (std::vector<std::size_t>{2}));
}

TEST(FolderTable, SortIsStableByParentComparedAs32Bits) {
    FolderTable t;
    t.append(dir(1, 0x1'0000'0007));  // 7 as 32 bits
    t.append(dir(2, 5));
    t.append(dir(3, 7));
    t.append(dir(4, 0));
    t.append(dir(5, 5));
    t.erase(3);
    t.sortFolderTable();
    EXPECT_EQ(selves(t), (std::vector<std::uint64_t>{2, 5, 1, 3}));
    // Lookups by the full parent value still work after the renumbering.
    EXPECT_EQ(t.rowsWithParent(5), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(t.rowsWithParent(7), (std::vector<std::size_t>{3}));
}

TEST(FolderTable, UpdateMovesTheRowBetweenKeys) {
    FolderTable t;
    t.append(dir(1, 2));
    DirRecord r = *t.row(0);
    r.parent = 3;
    t.update(0, r);
    EXPECT_TRUE(t.rowsWithParent(2).empty());
    EXPECT_EQ(t.rowsWithParent(3), (std::vector<std::size_t>{0}));
}

TEST(FolderTable, InsertFrontPutsTheRowFirst) {
    FolderTable t;
    t.append(dir(4, 0));
    t.insertFront(dir(kMiscellaneousSelf, 0, kMiscellaneousName));
    EXPECT_EQ(selves(t), (std::vector<std::uint64_t>{kMiscellaneousSelf, 4}));
    EXPECT_EQ(t.rowsWithSelf(4), (std::vector<std::size_t>{1}));
}

TEST(RootNameTable, LastRowWithASelfWinsAndIsConsumed) {
    RootNameTable t;
    auto row = [](std::uint32_t self, std::string name) {
        RootEntryRecord r;
        r.Self = self;
        r.Name = std::move(name);
        return r;
    };
    t.add(row(5, "OLD"));
    t.add(row(6, "OTHER"));
    t.add(row(5, "NEW"));
    EXPECT_EQ(t.takeLast(5)->Name, "NEW");
    EXPECT_EQ(t.takeLast(5)->Name, "OLD");
    EXPECT_FALSE(t.takeLast(5).has_value());
    auto left = t.takeAll();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].Name, "OTHER");
    EXPECT_TRUE(t.empty());
}

TEST(TreeItemTable, FindsFirstRowAndAllRowsOfASelf) {
    TreeItemTable t;
    t.add(100, 7);
    t.add(100, 9);
    t.add(200, 8);
    EXPECT_EQ(t.find(100), 7u);
    EXPECT_EQ(t.findAll(100), (std::vector<TreeItem>{7, 9}));
    EXPECT_EQ(t.find(300), kNoItem);
}

TEST(EntryVector, StableSortByParentAndRangeLookup) {
    EntryVector v;
    const std::uint64_t parents[] = {9, 5, 0x1'0000'0005, 5, 9};
    auto entry = [](std::string name, std::uint64_t parent) {
        EntryRecord r;
        r.name = std::move(name);
        r.parent = parent;
        return r;
    };
    for (int i = 0; i < 5; ++i) v.add(entry(std::to_string(i), parents[i]));
    EXPECT_FALSE(v.sorted());
    auto names = [](const std::vector<EntryRecord>& rs) {
        std::string s;
        for (const auto& r : rs) s += r.name;
        return s;
    };
    EXPECT_EQ(names(v.recordsOfParent(9)), "04");  // before the sort: a full scan
    v.sortEntryVector();
    EXPECT_EQ(names(v.records()), "13042");  // 64-bit parents: 0x100000005 is last
    EXPECT_EQ(names(v.recordsOfParent(5)), "13");
    EXPECT_EQ(names(v.recordsOfParent(9)), "04");
    EXPECT_TRUE(v.recordsOfParent(6).empty());
    v.add(entry("x", 1));
    EXPECT_FALSE(v.sorted());
    EXPECT_EQ(names(v.recordsOfParent(1)), "x");
}

}  // namespace
}  // namespace salvage::results
