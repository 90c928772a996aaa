// Saving and loading scanning logs: the byte layout of whole logs, round
// trips of Basic and Deep states, the tree rebuilt by depth, drive matching,
// older logs, and clean refusal of damaged ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fs/entry_time_text.h"
#include "results/place_folder.h"
#include "scanlog/archive_reader.h"
#include "scanlog/archive_writer.h"
#include "scanlog/log_tables.h"
#include "scanlog/scan_log_loader.h"
#include "scanlog/scan_log_writer.h"
#include "support/test_support.h"

namespace salvage::scanlog {
namespace {

using Bytes = std::vector<std::uint8_t>;
using results::DirRecord;
using results::TreeItem;

// Independent encoders for the expected bytes.
struct Expect {
    // The bytes collected so far. Each call appends, so a test lists the fields in the order in
    // which the log holds them.
    Bytes b;
    // Shifting puts the low byte first whatever the byte order of the machine running the test:
    // 2048 becomes 00 08 and six zero bytes.
    void q64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void d32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void w16(std::uint16_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void ascii(const std::string& s) {  // ASCII only: one unit per byte
        for (char c : s) w16(static_cast<std::uint8_t>(c));
    }
    // A counted text is the mark FF FE FF, its length in UTF-16 units in one byte, then the units
    // without a terminator: "PHY" gives FF FE FF 03 50 00 48 00 59 00. The one-byte length suits
    // short texts only, and since the size counts bytes, the text must be ASCII.
    void str(const std::string& s) {
        b.insert(b.end(), {0xFF, 0xFE, 0xFF, static_cast<std::uint8_t>(s.size())});
        ascii(s);
    }
    // An uncounted line, as the folder tree uses it: only the CR LF pair ends it, so its text must
    // not contain one.
    void line(const std::string& s) {
        ascii(s);
        w16(0x0D);
        w16(0x0A);
    }
};

// The log as saveScanLog would put it into a file, but kept in memory. The flush must come before
// the bytes are taken, because its result tells whether the writing succeeded.
Bytes writeToBytes(const ScanLogState& state, const results::ScanRecords& records) {
    MemorySink sink;
    ArchiveWriter w(sink);
    writeScanLog(w, state, records.tree, records.entries);
    EXPECT_TRUE(w.flush());
    return sink.bytes;
}

// This form of readScanLog builds the records itself and hands them back in the result. They are
// null when the log is not loaded, which the tests check after a refusal.
LoadedScanLog readFromBytes(const Bytes& bytes, const LoadOptions& options) {
    MemorySource src(bytes);
    ArchiveReader in(src);
    return readScanLog(in, options);
}

// The starting state for most tests here. Its values are repeated as literals in
// expectHeadThroughParams, so a change in one place needs the same change in the other. Tests that
// need another kind of log alter the copy they get.
ScanLogState basicState(const std::string& fileSystem) {
    ScanLogState s;
    s.screen = kBasicScreen;
    s.selectionKind = "part";
    s.diskModel = "Disk";
    s.drive.diskIdentity = "Disk||1.00 GB||2097152||1";
    s.drive.diskNumber = 1;
    s.target.diskNumber = 1;
    s.target.partitionNumber = 2;
    s.target.fileSystem = fileSystemKind(fileSystem);
    s.target.searchMode = SearchMode::Basic;
    s.target.firstSector = 2048;
    s.target.endSector = 4096;
    s.target.partitionStart = 2048;
    s.target.partitionEnd = 4096;
    s.target.byteLimit = 2097152ULL * 512;
    s.workingParams.SPC = 8;
    // This value needs five bytes, so a field cut down to 32 bits would show up in both the layout
    // and the round-trip tests.
    s.workingParams.Cluster0Start = 0x1122334455ULL;
    s.workingParams.mftStart = 7;
    s.target.targetParams = s.workingParams;
    // The two parameter blocks differ in this one value only. Without it, a writer or reader that
    // swapped the working and the target parameters would go unnoticed.
    s.target.targetParams.indxSize = 9;
    s.targetFileSystem = fileSystemKind(fileSystem);
    s.scanDescription = "D";
    s.volumeStart = 63;
    return s;
}

// Date and time are nonzero and differ from each other, so that leaving them out or exchanging
// them changes the expected bytes.
DirRecord folder(const std::string& name, std::uint64_t self, std::uint64_t parent) {
    DirRecord d;
    d.Name = name;
    d.self = self;
    d.parent = parent;
    d.date = 0x5A21;
    d.time = 0x6B40;
    return d;
}

// Goes through placeFolder rather than building the tree by hand, so the folder node and the
// treeItems entry come with the item. With kNoItem as parent the folder goes under the top item
// "Root", which is created if the tree has none yet.
TreeItem place(results::ScanRecords& r, const ScanLogState& s, TreeItem parent, const DirRecord& d) {
    results::PlaceOptions o;
    o.fileSystem = s.target.fileSystem;
    o.deepSearch = s.deepSearch();
    return results::placeFolder(r, o, parent, d);
}

// Sections 1 to 5 as they are laid out for basicState(fileSystem).
void expectHeadThroughParams(Expect& e, const ScanLogState& s, const std::string& fileSystem) {
    e.str("part");
    e.str("KVRWIN7SR2015_2023");
    e.str("Disk");
    // Only the screen comes from the state. The other values are literals, so the expectation
    // stays independent of the writer and fits only states that basicState left as they are.
    e.d32(s.screen);
    e.str("PHY");
    e.str("Disk||1.00 GB||2097152||1");
    e.w16(1);
    e.w16(1);  // diskNumber
    e.d32(2);  // partitionNumber
    e.str(fileSystem);
    e.str("Basic Search");
    e.q64(2048);  // firstSector
    e.q64(4096);  // endSector
    e.q64(2048);  // partitionStart
    e.q64(4096);  // partitionEnd
    e.q64(2097152ULL * 512);
    // The working parameters come first and the target's second. They are equal up to the last
    // field, indxSize, which is 0 in the first block and 9 in the second.
    for (std::uint32_t indx : {0u, 9u}) {
        e.d32(0);  // SPF
        e.d32(8);  // SPC
        e.d32(0);  // RootSectors
        e.d32(0);  // RootStart
        e.d32(0);  // ReserveSectors
        e.q64(0x1122334455ULL);
        e.d32(0);  // firstFAT
        e.d32(0);  // secondFAT
        e.q64(7);  // mftStart
        e.q64(0);  // mftMirrStart
        e.d32(0);  // mftSize
        e.d32(indx);
    }
    e.str(fileSystem);
}

TEST(ScanLogLayout, BasicNtfsLogIsByteExact) {
    const ScanLogState s = basicState("NTFS");
    results::ScanRecords r;
    place(r, s, results::kNoItem, folder("Docs", 40, 5));
    results::EntryRecord entry;
    entry.parent = 40;
    entry.sector = 123456;
    entry.modified = FileTime::windowsTime(132000000000000000);
    r.entries.add(entry);

    Expect e;
    expectHeadThroughParams(e, s, "NTFS");
    // The count covers items with a FolderNode, so it is 1 although two lines follow. The top item
    // has no node and is written with the name Root_Item and zeros in its place.
    e.q64(1);  // one FolderNode
    e.line("Root");
    e.str("Root_Item");
    e.d32(0), e.d32(0), e.q64(0), e.q64(0), e.d32(0), e.q64(0);
    // One tab per level below the top item gives the depth, and the item's node record follows its
    // line directly.
    e.line("\tDocs");
    e.str("Docs");
    e.d32(40), e.d32(5), e.q64(0x5A21), e.q64(0x6B40), e.d32(0), e.q64(0);
    // Ends the list of lines. The mark contains characters that Windows does not allow in file
    // names, which keeps it apart from ordinary folder names.
    e.line("KVRWIN7SR2015/:*?\"<>|");
    e.q64(1);  // one EntryRecord, seven texts
    // The key joins parent and sector, each followed by a bar: 40 and 123456 give "40|123456|".
    e.str("40|123456|");
    e.str("");
    e.str("0");
    e.str("132000000000000000");
    e.str("");
    e.str("40");
    e.str("");
    e.d32(1);
    e.str("D");
    e.q64(63);
    e.str("KVR_ENTRY_FLAGS");  // the records' marks after the last section
    // The trailer has its own count, which must equal the number of records, then one 16-bit value
    // per record. It is 0 here because the test sets no mark on the record.
    e.q64(1);
    e.w16(0);
    EXPECT_EQ(writeToBytes(s, r), e.b);
}

TEST(ScanLogLayout, BasicFat32LogHasSevenValueRecordsAndNoOptionalSections) {
    const ScanLogState s = basicState("FAT32");
    results::ScanRecords r;
    place(r, s, results::kNoItem, folder("DCIM", 3, 0));
    r.entries.add(results::EntryRecord{});  // never written for FAT

    Expect e;
    expectHeadThroughParams(e, s, "FAT32");
    e.q64(1);
    e.line("Root");
    e.str("Root_Item");
    e.d32(0), e.d32(0), e.q64(0), e.q64(0), e.d32(0), e.q64(0);
    e.line("\tDCIM");
    e.str("DCIM");
    e.d32(3), e.d32(0), e.q64(0x5A21), e.q64(0x6B40), e.d32(0), e.q64(0);
    e.line("KVRWIN7SR2015/:*?\"<>|");
    // The description follows the end mark directly. The record added above leaves neither a count
    // nor texts nor a marks trailer, since a FAT log has none of these sections.
    e.str("D");
    e.q64(63);
    EXPECT_EQ(writeToBytes(s, r), e.b);
}

// What two trees can have in common: the order of the items, their depth, text and node. The node
// is empty for an item without one, such as "Root".
struct Shape {
    std::string text;
    std::size_t depth;
    std::optional<results::FolderNode> node;
};

// Walks the tree in pre-order with a stack of its own. Siblings are pushed in reverse so that the
// first one is popped first: for children B and C, C goes on the stack before B, and B with all
// below it is listed before C.
std::vector<Shape> shapeOf(const results::ResultsTree& tree) {
    std::vector<Shape> out;
    std::vector<std::pair<TreeItem, std::size_t>> stack;
    const auto roots = tree.rootItems();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, 0});
    while (!stack.empty()) {
        auto [item, depth] = stack.back();
        stack.pop_back();
        auto node = tree.folderNode(item);
        if (node) node->item = results::kNoItem;  // handles differ between trees
        out.push_back({tree.text(item), depth, node});
        const auto children = tree.children(item);
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, depth + 1});
    }
    return out;
}

// EXPECT_EQ on two vectors of Shape needs this operator. The node comparison includes its item
// handle, which is why shapeOf clears the handle first.
bool operator==(const Shape& a, const Shape& b) { return a.text == b.text && a.depth == b.depth && a.node == b.node; }

// GoogleTest finds this function by its name and parameter type and uses it when a comparison
// fails, so the message shows the tree instead of raw bytes.
void PrintTo(const Shape& s, std::ostream* os) {
    *os << std::string(s.depth, '>') << s.text;
    if (s.node)
        *os << " {" << s.node->name << " " << s.node->self << " " << s.node->parent << " " << s.node->date << " "
            << s.node->time << " " << s.node->named << " " << s.node->deleted << " " << s.node->Cluster0Start << " "
            << s.node->fileCount << "}";
}

// The Deep Search tables hold typed records; the log keeps each cell as a
// decimal text, and a drive that is a logical drive's volume as "Log|path|".
TEST(ScanLogLayout, DeepTablesAreTextsOfTheirTypedRecords) {
    // The second row begins at sector 2^33, which does not fit 32 bits and must be written as
    // 8589934592. The first row sets fatSearched so that the test can show the log does not keep
    // it.
    const std::vector<FatSystemRow> systems = {
        {2048, 1, 8, 0, 2, 32, 3000, 2080, 2081, 4096, FileSystemKind::Fat32, 4095, true},
        {1ULL << 33, 250, 4, 32, 0, 4, 9000, 8500, 8750, 20000, FileSystemKind::Fat16, 19999, false}};
    // One row names its drive by number and the other by volume path. Both forms share the first
    // cell, so seven fields become six texts: "3" for the first row and "Log|/dev/sdb1|" for the
    // second.
    const std::vector<results::PartitionContextRow> contexts = {{3, "", 1, 2048, 6144, 2048, 8192},
                                                                {0, "/dev/sdb1", 2, 63, 4096, 63, 4096}};
    MemorySink sink;
    ArchiveWriter w(sink);
    // No mark stands between the two tables, so they have to be read back in the order in which
    // they are written here.
    writeFileSystemTable(w, systems);
    writePartitionContextTable(w, contexts);
    ASSERT_TRUE(w.flush());

    Expect e;
    // The two counts differ in width: 64 bits for the file systems and 32 bits for the partition
    // context further down. A reader using the wrong width would lose its place in the texts that
    // follow.
    e.q64(2);
    // Twelve texts stand for thirteen fields, as fatSearched has no cell.
    for (const char* t : {"2048", "1", "8", "0", "2", "32", "3000", "2080", "2081", "4096", "FAT32", "4095"}) e.str(t);
    for (const char* t : {"8589934592", "250", "4", "32", "0", "4", "9000", "8500", "8750", "20000", "FAT16", "19999"})
        e.str(t);
    e.d32(2);
    for (const char* t : {"3", "1", "2048", "6144", "2048", "8192", "Log|/dev/sdb1|", "2", "63", "4096", "63", "4096"})
        e.str(t);
    EXPECT_EQ(sink.bytes, e.b);

    MemorySource src(sink.bytes);
    ArchiveReader in(src);
    std::vector<FatSystemRow> systemsBack;
    std::vector<results::PartitionContextRow> contextsBack;
    ASSERT_TRUE(readFileSystemTable(in, systemsBack));
    ASSERT_TRUE(readPartitionContextTable(in, contextsBack));
    auto expected = systems;
    expected[0].fatSearched = false;  // not stored
    EXPECT_EQ(systemsBack, expected);
    EXPECT_EQ(contextsBack, contexts);

    // A cell that is no number reads as 0; an unknown type as Unknown.
    Expect odd;
    // Odd cells do not make the table fail. "12x", the empty text and "-1" each read as 0, so
    // "12x" is not cut to 12, and the row is still kept.
    odd.q64(1);
    for (const char* t : {"12x", "", "-1", "0", "2", "32", "3000", "2080", "2081", "4096", "FAT12", "4095"}) odd.str(t);
    odd.d32(1);
    for (const char* t : {"Log|", "1", "2048", "6144", "2048", "8192"}) odd.str(t);
    MemorySource oddSrc(odd.b);
    ArchiveReader oddIn(oddSrc);
    // The vector still holds the two rows read before. The size of 1 checked below therefore also
    // shows that the reader replaces the contents instead of adding to them.
    ASSERT_TRUE(readFileSystemTable(oddIn, systemsBack));
    ASSERT_TRUE(readPartitionContextTable(oddIn, contextsBack));
    ASSERT_EQ(systemsBack.size(), 1u);
    EXPECT_EQ(systemsBack[0].Sector, 0u);
    EXPECT_EQ(systemsBack[0].SPF, 0u);
    EXPECT_EQ(systemsBack[0].SPC, 0u);
    EXPECT_EQ(systemsBack[0].RootStart, 2u);
    EXPECT_EQ(systemsBack[0].PartType, FileSystemKind::Unknown);
    ASSERT_EQ(contextsBack.size(), 1u);
    EXPECT_EQ(contextsBack[0].Drive, 0u);  // "Log|" alone names no volume
    EXPECT_TRUE(contextsBack[0].driveVolumePath.empty());
    EXPECT_EQ(contextsBack[0].End_Sec, 6144u);
}

// Each state carries more than its kind of log can store. The test checks that the stored parts
// come back equal and that the others come back empty.
TEST(ScanLogRoundTrip, StatesOfEveryKindComeBackWhole) {
    struct Case {
        std::uint32_t screen;
        std::string fileSystem;
    };
    for (const Case& c : std::vector<Case>{
             {1, "FAT32"}, {1, "FAT16"}, {1, "exFAT"}, {1, "NTFS"}, {2, "FAT32"}, {2, "NTFS"}, {2, "exFAT"}}) {
        SCOPED_TRACE(std::to_string(c.screen) + " " + c.fileSystem);
        ScanLogState s = basicState(c.fileSystem);
        s.screen = c.screen;
        const SearchMode mode = c.screen == kDeepScreen ? SearchMode::Deep : SearchMode::Basic;
        s.target.searchMode = mode;
        s.selectionKind = "Logical";
        s.drive.kind = DriveReference::Kind::Logical;
        s.drive.volumePath = "/dev/sdb1";
        s.drive.partitionEnd = 4096;
        // Both tables are filled in each case, although a Deep FAT log keeps only this one, a Deep
        // NTFS or exFAT log only the partition context, and a Basic log neither.
        s.fileSystems = {{2048, 1, 8, 0, 2, 32, 3000, 2080, 2081, 4096, FileSystemKind::Fat32, 4095, true}};
        s.partitionContext = {{1, "", 1, 2048, 4096, 2048, 8192}};
        // 300 letters and an accented one make 301 UTF-16 units, too many for a one-byte length.
        // The accented letter takes two bytes in UTF-8 but one unit in the log, so the length must
        // count units.
        s.scanDescription = std::string(300, 'd') + "\xC3\xA9";

        results::ScanRecords r;
        // The folders A, DIR_11 and C lie one inside the other at depths 1 to 3, and the last
        // folder is back at depth 1. This gives four nodes, with "Root" as a fifth item that has
        // none.
        const TreeItem a = place(r, s, results::kNoItem, folder("A", 10, 0));
        DirRecord b = folder("", 11, 10);                      // shown as DIR_11
        b.Cluster0Start = c.screen == kDeepScreen ? 3000 : 0;  // Basic logs do not store it
        b.Deleted = true;
        const TreeItem bi = place(r, s, a, b);
        // Set on the placed node, because the folder record used here gives no file count. A
        // nonzero value shows that the log carries it.
        r.tree.updateFolderNode(bi, [](results::FolderNode& n) { n.fileCount = 77; });
        place(r, s, bi, folder("C", 12, 11));
        place(r, s, results::kNoItem, folder("Z\xE2\x82\xAC", 13, 0));
        // The three records cover different marks: the first is only deleted, the second has none,
        // the third is deleted and has noFatChain set. Their sizes, 2^40 to 2^42, go past 32 bits.
        for (std::uint64_t i = 0; i < 3; ++i) {
            results::EntryRecord e;
            e.parent = 10 + i;
            e.sector = 1000 + i;
            e.name = "f" + std::to_string(i);
            e.size = 1ULL << (40 + i);
            fs::setEntryTimeFromTexts(e, {"x", "1", "2"});
            e.deleted = i != 1;
            e.noFatChain = i == 2;
            r.entries.add(e);
        }

        // A logical drive is found by path and end sector joined with a bar, so "/dev/sdb1" and
        // 4096 match the second entry. The first entry must be passed over.
        const std::vector<std::string> volumes = {"/dev/sda1|100", "/dev/sdb1|4096"};
        DriveCatalogue drives{{}, volumes};
        LoadOptions o;
        o.screen = c.screen;
        o.drives = &drives;
        const LoadedScanLog l = readFromBytes(writeToBytes(s, r), o);
        ASSERT_EQ(l.status, LoadStatus::Loaded);
        ASSERT_TRUE(l.records);
        EXPECT_EQ(l.state.selectionKind, "Logical");
        EXPECT_EQ(l.state.target.devicePath, "/dev/sdb1");
        EXPECT_EQ(l.state.target.fileSystem, fileSystemKind(c.fileSystem));
        EXPECT_EQ(l.state.targetFileSystem, fileSystemKind(c.fileSystem));
        EXPECT_EQ(l.state.target.searchMode, mode);
        EXPECT_EQ(l.state.target.selectionKind, DriveItemKind::LogicalDrive);  // from the header text
        EXPECT_EQ(l.state.target.endSector, 4096u);
        EXPECT_EQ(l.state.target.byteLimit, s.target.byteLimit);
        // exFAT: the cell reader's values are derived from the stored ones.
        auto expectedWorking = s.workingParams;
        auto expectedTarget = s.target.targetParams;
        // The log has no cells for these two values, so the loader computes them. Cluster0Start
        // 0x1122334455 divided by 8 is 0x22446688A, of which the 32-bit field keeps 0x2446688A. A
        // firstFAT of 0 gives the byte offset 0.
        if (c.fileSystem == "exFAT") {
            for (auto* p : {&expectedWorking, &expectedTarget}) {
                p->fatByteOffset = p->firstFAT * 512;
                p->heapClusterOffset = static_cast<std::uint32_t>(p->Cluster0Start / p->SPC);
            }
        }
        EXPECT_EQ(l.state.workingParams, expectedWorking);
        EXPECT_EQ(l.state.target.targetParams, expectedTarget);
        EXPECT_EQ(l.state.scanDescription, s.scanDescription);
        EXPECT_EQ(l.state.volumeStart, 63u);
        EXPECT_EQ(l.nodeCount, 4u);
        EXPECT_EQ(shapeOf(l.records->tree), shapeOf(r.tree));
        EXPECT_EQ(l.records->treeItems.size(), 4u);

        // These two conditions say which optional sections a log has: file systems in Deep FAT
        // logs, file records in NTFS and exFAT logs of either screen, and the partition context
        // where the latter are Deep.
        const bool deepFat = c.screen == 2 && c.fileSystem.starts_with("FAT");
        const bool entries = c.fileSystem == "NTFS" || c.fileSystem == "exFAT";
        if (deepFat) {
            ASSERT_EQ(l.state.fileSystems.size(), 1u);
            auto expected = s.fileSystems[0];
            expected.fatSearched = false;  // not stored
            EXPECT_EQ(l.state.fileSystems[0], expected);
        } else {
            EXPECT_TRUE(l.state.fileSystems.empty());
        }
        if (c.screen == 2 && entries) {
            EXPECT_EQ(l.state.partitionContext, s.partitionContext);
        } else {
            EXPECT_TRUE(l.state.partitionContext.empty());
        }
        if (entries) {
            const auto back = l.records->entries.records();
            const auto orig = r.entries.records();
            ASSERT_EQ(back.size(), orig.size());
            for (std::size_t i = 0; i < back.size(); ++i) {
                EXPECT_EQ(back[i].parent, orig[i].parent);
                EXPECT_EQ(back[i].sector, orig[i].sector);
                EXPECT_EQ(back[i].name, orig[i].name);
                EXPECT_EQ(back[i].size, orig[i].size);
                EXPECT_EQ(fs::entryTimeTexts(back[i]), fs::entryTimeTexts(orig[i]));
                EXPECT_EQ(back[i].deleted, orig[i].deleted);
                EXPECT_EQ(back[i].noFatChain, orig[i].noFatChain);
            }
        } else {
            EXPECT_TRUE(l.records->entries.empty());
        }
    }
}

// Depth falls from 3 to 1 between two lines, so the loader must climb past B and A at once. Going
// up a single level would hang D under A.
TEST(ScanLogRoundTrip, DeepItemFollowedByShallowOneHangsUnderTheTop) {
    const ScanLogState s = basicState("FAT32");
    results::ScanRecords r;
    const TreeItem a = place(r, s, results::kNoItem, folder("A", 10, 0));
    const TreeItem b = place(r, s, a, folder("B", 11, 10));
    place(r, s, b, folder("C", 12, 11));                // depth 3
    place(r, s, results::kNoItem, folder("D", 13, 0));  // depth 1 next
    LoadOptions o;
    const LoadedScanLog l = readFromBytes(writeToBytes(s, r), o);
    ASSERT_TRUE(l.loaded());
    const auto& t = l.records->tree;
    const TreeItem top = t.firstItem();
    ASSERT_EQ(t.childCount(top), 2u);
    EXPECT_EQ(t.text(t.children(top)[1]), "D");
    EXPECT_EQ(shapeOf(t), shapeOf(r.tree));
}

// A log written again from the records it loaded is the same log, byte for
// byte: typed times give back the texts they were read from (exFAT date and
// time, with and without increment and offset, NTFS file times with and
// without the index-record mark), and texts
// of any other shape, or a zero date whose text was the day of the scan,
// are kept as they came.
TEST(ScanLogRoundTrip, EntryTimesWriteBackByteForByte) {
    // The checks below pick rows by their index, so new ones belong at the end. The three texts
    // are the time, a date number or index-record mark, and a time number.
    const results::EntryTimeTexts texts[] = {
        {"05-MAR-202413:04:10", "22629", "26757"},
        {"132000000000000000", "", ""},
        {"132000000000000000", "1", ""},
        {"0", "", ""},
        {"", "", ""},
        {"x", "1", "2"},
        {"01-JAN-202000:00:00", "0", "0"},
        {"05-MAR-202413:04:10", "1", "26757"},
        {"12", "007", ""},
        // exFAT stamps with a 10 ms increment and a UTC offset above the FAT time.
        {"05-MAR-202413:04:11", "22629", "2523162757"},
        {"05-MAR-202413:04:11", "22629", "3969738885"},
    };
    // The same rows go through both kinds of log with the same expectations, because the shape of
    // the texts, not the file system of the log, decides the typed form.
    for (const std::string fileSystem : {"exFAT", "NTFS"}) {
        const ScanLogState s = basicState(fileSystem);
        results::ScanRecords r;
        place(r, s, results::kNoItem, folder("Docs", 40, 5));
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            results::EntryRecord e;
            e.parent = 40;
            e.sector = 1000 + i;
            e.name = "f" + std::to_string(i);
            fs::setEntryTimeFromTexts(e, texts[i]);
            // Checked before any log is written, so a failure here points to the text conversion
            // and one further down to the log itself.
            EXPECT_EQ(fs::entryTimeTexts(e), texts[i]) << i;
            r.entries.add(e);
        }
        const Bytes bytes = writeToBytes(s, r);
        const LoadedScanLog l = readFromBytes(bytes, LoadOptions{});
        ASSERT_TRUE(l.loaded()) << fileSystem;
        EXPECT_EQ(writeToBytes(l.state, *l.records), bytes) << fileSystem;
        // The typed forms the texts stand for.
        const auto back = l.records->entries.records();
        ASSERT_EQ(back.size(), std::size(texts));
        // 22629 is the packed FAT date: year 44 after 1980, month 3, day 5. 26757 is the packed
        // time: hour 13, minute 4, and 5 steps of two seconds. Together they agree with the text
        // 05-MAR-2024 13:04:10, so the typed value alone can give it back.
        EXPECT_EQ(back[0].modified, FileTime::fat(22629, 26757));
        EXPECT_FALSE(back[0].logTimeTexts);
        EXPECT_EQ(back[1].modified, FileTime::windowsTime(132000000000000000));
        EXPECT_FALSE(back[1].fromIndexRecord);
        EXPECT_TRUE(back[2].fromIndexRecord);
        EXPECT_FALSE(back[2].logTimeTexts);
        // The first text has no known shape, so all three are kept as they came. The "1" in the
        // second is still taken as the index-record mark.
        EXPECT_TRUE(back[5].fromIndexRecord);
        EXPECT_TRUE(back[5].logTimeTexts);
        // The third number packs three parts: 2523162757 is 0x96 * 2^24 + 100 * 2^16 + 26757. The
        // increment of 100 steps of 10 ms adds one second, which is why the text ends in 11 and
        // not 10.
        EXPECT_EQ(back[9].modified, FileTime::exfat(22629, 26757, 100, 0x96));
        EXPECT_FALSE(back[9].logTimeTexts);
        // 157 steps are 1.57 seconds, and the text drops the fraction: 10 + 1.57 gives 11. The UTC
        // offset differs from that of the row before while the text is the same, so the offset
        // does not shift the shown time.
        EXPECT_EQ(back[10].modified, FileTime::exfat(22629, 26757, 157, 0xEC));
        EXPECT_FALSE(back[10].logTimeTexts);
    }
}

// The smallest tree a log can hold here: the count of nodes is 0, yet the line of the top item is
// still written and must be read back.
TEST(ScanLogRoundTrip, OnlyTheTopItem) {
    const ScanLogState s = basicState("FAT32");
    results::ScanRecords r;
    results::ensureRootItem(r.tree);
    const Bytes bytes = writeToBytes(s, r);
    const LoadedScanLog l = readFromBytes(bytes, LoadOptions{});
    ASSERT_TRUE(l.loaded());
    EXPECT_EQ(l.records->tree.itemCount(), 1u);
    EXPECT_EQ(l.records->tree.text(l.records->tree.firstItem()), "Root");
    EXPECT_EQ(l.records->tree.folderNodeCount(), 0u);
}

// A stopped scan's log ends with the stop mark: it loads as stopped where it
// stopped, for a log with file records (after their flags) and one without;
// a complete log writes nothing more, and a log cut inside the mark is
// refused (cut exactly before it, it is the complete log).
TEST(ScanLogRoundTrip, StoppedScanIsMarkedAndCompleteOnesAreNot) {
    for (const std::string fileSystem : {"FAT32", "NTFS"}) {
        SCOPED_TRACE(fileSystem);
        ScanLogState s = basicState(fileSystem);
        results::ScanRecords r;
        results::ensureRootItem(r.tree);
        // A record makes the NTFS log end with its marks trailer, so the stop mark is tested both
        // after that trailer and, for FAT32, directly after the last section.
        if (fileSystem == "NTFS") {
            results::EntryRecord e;
            e.parent = 5;
            e.name = "a.jpg";
            fs::setEntryTimeFromTexts(e, {"x", "1", "2"});
            r.entries.add(e);
        }
        const Bytes complete = writeToBytes(s, r);
        const LoadedScanLog plain = readFromBytes(complete, LoadOptions{});
        ASSERT_TRUE(plain.loaded());
        EXPECT_FALSE(plain.state.stopped.has_value());

        s.stopped = StoppedScan{123456, 8388608};
        const Bytes stopped = writeToBytes(s, r);
        ASSERT_GT(stopped.size(), complete.size());
        // The state changes in nothing but the stop mark, so the complete log must be an exact
        // prefix of the stopped one.
        EXPECT_TRUE(std::equal(complete.begin(), complete.end(), stopped.begin()));  // only appended
        const LoadedScanLog l = readFromBytes(stopped, LoadOptions{});
        ASSERT_TRUE(l.loaded());
        ASSERT_TRUE(l.state.stopped.has_value());
        EXPECT_EQ(l.state.stopped->sector, 123456u);
        EXPECT_EQ(l.state.stopped->endSector, 8388608u);

        const Bytes cut(stopped.begin(), stopped.end() - 4);
        EXPECT_EQ(readFromBytes(cut, LoadOptions{}).status, LoadStatus::InvalidLog);
    }
}

TEST(ScanLogRoundTrip, NamesThatWouldBreakLinesStayOnTheirLine) {
    const ScanLogState s = basicState("NTFS");
    results::ScanRecords r;
    // Tabs give the depth and CR LF ends a line, so this name would sink a level and split in two
    // if written as it is. Its tab, CR and LF each become a blank in the line. The node's name is
    // a counted text and can keep them.
    const TreeItem a = place(r, s, results::kNoItem, folder("\tbad\r\nname", 40, 5));
    place(r, s, a, folder("child", 41, 40));
    const LoadedScanLog l = readFromBytes(writeToBytes(s, r), LoadOptions{});
    ASSERT_TRUE(l.loaded());
    const auto shape = shapeOf(l.records->tree);
    ASSERT_EQ(shape.size(), 3u);
    EXPECT_EQ(shape[1].text, " bad  name");
    EXPECT_EQ(shape[1].node->name, "\tbad\r\nname");  // the record keeps the name whole
    EXPECT_EQ(shape[2].depth, 2u);
}

// A log with the older format mark and no fileCount in its folder records.
Bytes olderLog(bool firstTextIsMark) {
    const ScanLogState s = basicState("FAT32");
    Expect e;
    // The older form exists with and without the text of the selection kind in front. Without it,
    // the format mark is the very first text.
    if (!firstTextIsMark) e.str("part");
    e.str("KVRWIN7SR2015");
    e.str("Disk");
    e.d32(1);
    e.str("PHY");
    e.str("Disk||1.00 GB||2097152||1");
    e.w16(1);
    Expect full;
    expectHeadThroughParams(full, s, "FAT32");
    // Sections 3 to 5 are the same as in a current log: take them from there.
    Expect head;
    // These seven fields must match the start of expectHeadThroughParams, because only their
    // length is used, to find where the disk number begins.
    head.str("part");
    head.str("KVRWIN7SR2015_2023");
    head.str("Disk");
    head.d32(1);
    head.str("PHY");
    head.str("Disk||1.00 GB||2097152||1");
    head.w16(1);
    // Drops the current head and appends what is left, from the disk number to the file system
    // name after the parameters.
    e.b.insert(e.b.end(), full.b.begin() + static_cast<long>(head.b.size()), full.b.end());
    e.q64(1);
    e.line("Root");
    e.str("Root_Item");
    // Five values follow the name instead of six. The 64-bit fileCount is missing, so a reader
    // that expected it would swallow the start of the next line.
    e.d32(0), e.d32(0), e.q64(0), e.q64(0), e.d32(0);
    e.line("\tOld");
    e.str("Old");
    e.d32(3), e.d32(0), e.q64(1), e.q64(2), e.d32(1);
    e.line("KVRWIN7SR2015/:*?\"<>|");
    e.str("D");
    e.q64(0);
    return e.b;
}

TEST(ScanLogOlder, FormatWithoutYearLoadsWithFileCountZero) {
    for (bool firstTextIsMark : {false, true}) {
        SCOPED_TRACE(firstTextIsMark);
        const LoadedScanLog l = readFromBytes(olderLog(firstTextIsMark), LoadOptions{});
        ASSERT_EQ(l.status, LoadStatus::Loaded);
        EXPECT_EQ(l.state.formatMark, "KVRWIN7SR2015");
        // Without the header text the target's selection kind is none.
        EXPECT_EQ(l.state.target.selectionKind, firstTextIsMark ? DriveItemKind::None : DriveItemKind::Partition);
        // Index 0 is the folder "Old", not the top item, because "Root" has no FolderNode and is
        // not counted.
        const auto node = l.records->tree.folderNodeAt(0);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->name, "Old");
        EXPECT_EQ(node->deleted, 1u);
        EXPECT_EQ(node->fileCount, 0u);
    }
    // The Deep loader does not take the first-text form.
    LoadOptions deep;
    deep.screen = kDeepScreen;
    EXPECT_EQ(readFromBytes(olderLog(true), deep).status, LoadStatus::InvalidLog);
}

TEST(ScanLogDrives, ReferenceMatching) {
    struct Case {
        std::string name;
        DriveReference drive;
        std::vector<std::string> identities;
        std::vector<std::string> volumes;
        LoadStatus status;
        std::uint16_t disk;
        std::string devicePath;
    };
    // The parts of an identity before the last "||" have to match, and the number after it says
    // which disk it is now. In the renumbered case the entry ending in "0x" is passed over and the
    // one ending in 2 makes the target disk 2.
    DriveReference phy;
    phy.diskIdentity = "Disk||1.00 GB||2097152||1";
    phy.diskNumber = 1;
    // This reference sets no disk number, so the 1 expected in the volume case is the one
    // basicState gives the target. The end sector takes part in the match: 4097 instead of 4096
    // counts as another volume.
    DriveReference log;
    log.kind = DriveReference::Kind::Logical;
    log.volumePath = "/dev/sdc1";
    log.partitionEnd = 4096;
    const std::vector<Case> cases = {
        {"same disk",
         phy,
         {"Other||1.00 GB||2097152||0", "Disk||1.00 GB||2097152||1"},
         {},
         LoadStatus::Loaded,
         1,
         "\\\\.\\PhysicalDrive1"},
        {"renumbered",
         phy,
         {"Disk||1.00 GB||2097152||0x", "Disk||1.00 GB||2097152||2"},
         {},
         LoadStatus::Loaded,
         2,
         "\\\\.\\PhysicalDrive2"},
        {"other size", phy, {"Disk||1.00 GB||2097153||1"}, {}, LoadStatus::MediaMoved, 0, ""},
        {"no disks", phy, {}, {}, LoadStatus::MediaMoved, 0, ""},
        {"volume", log, {}, {"/dev/sdc1|4096"}, LoadStatus::Loaded, 1, "/dev/sdc1"},
        {"volume resized", log, {}, {"/dev/sdc1|4097"}, LoadStatus::MediaMoved, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanLogState s = basicState("FAT32");
        s.drive = c.drive;
        results::ScanRecords r;
        place(r, s, results::kNoItem, folder("A", 10, 0));
        DriveCatalogue drives{c.identities, c.volumes};
        LoadOptions o;
        o.drives = &drives;
        const LoadedScanLog l = readFromBytes(writeToBytes(s, r), o);
        EXPECT_EQ(l.status, c.status);
        // Disk number and path are compared only for logs that load. The 0 and the empty path in
        // the other rows merely fill the columns.
        if (c.status == LoadStatus::Loaded) {
            EXPECT_EQ(l.state.target.diskNumber, c.disk);
            EXPECT_EQ(l.state.target.devicePath, c.devicePath);
        } else {
            EXPECT_FALSE(l.records);
        }
    }
}

TEST(ScanLogScreens, OtherScreenHandsOverAndUnknownOnesAreRefused) {
    ScanLogState s = basicState("NTFS");
    s.screen = kDeepScreen;
    results::ScanRecords r;
    place(r, s, results::kNoItem, folder("A", 40, 5));
    const Bytes deepLog = writeToBytes(s, r);

    LoadOptions basic;
    // LoadOptions stands for the Basic screen unless told otherwise. A Deep log is then not an
    // error: the result names the screen, and the caller has to load the log again with it, as no
    // records are returned.
    LoadedScanLog l = readFromBytes(deepLog, basic);
    EXPECT_EQ(l.status, LoadStatus::HandOver);
    EXPECT_EQ(l.handOverScreen, kDeepScreen);
    EXPECT_FALSE(l.records);

    LoadOptions deep;
    deep.screen = kDeepScreen;
    EXPECT_EQ(readFromBytes(deepLog, deep).status, LoadStatus::Loaded);

    // A screen number that is neither Basic nor Deep gives MediaMoved, not InvalidLog and not
    // HandOver.
    s.screen = 3;
    EXPECT_EQ(readFromBytes(writeToBytes(s, r), basic).status, LoadStatus::MediaMoved);

    // The header can be read alone, without naming a screen, so a caller can learn from it which
    // screen to ask for before loading.
    MemorySource src(deepLog);
    ArchiveReader in(src);
    const ScanLogHeader h = readScanLogHeader(in);
    EXPECT_EQ(h.status, ScanLogHeader::Status::Valid);
    EXPECT_EQ(h.screen, kDeepScreen);
    EXPECT_EQ(h.selectionKind, "part");
}

// A log is whole or refused. For each kind of log (Basic FAT with no file
// records, Basic NTFS, Deep NTFS with its partition context, each also
// stopped and of 4096-byte sectors), a cut at any byte is refused, the cuts
// through the records' marks (the trailer after the last section) included;
// only a cut exactly before the trailers that a log may lack (the sector
// size, the stop mark) leaves a whole log of a scan without them. Bytes
// appended after the last trailer, and a marks trailer that counts other
// records than the log holds, are damage too.
TEST(ScanLogDamage, CutOrDamagedLogsAreRefusedAndLeaveNothing) {
    struct Kind {
        const char* name;
        const char* fileSystem;
        std::uint32_t screen;
    };
    const Kind kinds[] = {{"basic FAT32", "FAT32", kBasicScreen},
                          {"basic NTFS", "NTFS", kBasicScreen},
                          {"deep NTFS", "NTFS", kDeepScreen}};
    for (const Kind& k : kinds) {
        for (const bool trailers : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (trailers ? ", stopped, 4096-byte sectors" : ""));
            ScanLogState s = basicState(k.fileSystem);
            s.screen = k.screen;
            if (k.screen == kDeepScreen) s.partitionContext = {{1, "", 1, 2, 3, 4, 5}};
            results::ScanRecords r;
            const TreeItem a = place(r, s, results::kNoItem, folder("A", 40, 5));
            place(r, s, a, folder("B", 41, 40));
            // Only with a file record does the NTFS log have a value in its marks trailer, and so
            // cuts through that value to try.
            if (std::string(k.fileSystem) == "NTFS") {
                results::EntryRecord e;
                e.parent = 41;
                e.sector = 9;
                e.deleted = true;
                r.entries.add(e);
            }
            // The cuts that leave a whole log: the log without the optional
            // trailers, and with the sector size but not the stop mark.
            std::set<std::size_t> whole;
            // The trailers are added to the state one at a time and the size is taken before each,
            // so the set holds the lengths at which a cut leaves a whole log. The order must be
            // that of the file: sector size first, then stop mark.
            if (trailers) {
                whole.insert(writeToBytes(s, r).size());
                s.sectorSize = 4096;
                whole.insert(writeToBytes(s, r).size());
                s.stopped = StoppedScan{123456, 8388608};
            }
            const Bytes bytes = writeToBytes(s, r);
            whole.insert(bytes.size());
            LoadOptions o;
            o.screen = k.screen;
            const LoadedScanLog intact = readFromBytes(bytes, o);
            ASSERT_TRUE(intact.loaded());
            EXPECT_EQ(intact.state.stopped.has_value(), trailers);
            if (std::string(k.fileSystem) == "NTFS") {
                EXPECT_TRUE(intact.records->entries.records().at(0).deleted);
            }
            // Loads each shorter prefix, from the empty log to the one lacking a single byte. The
            // full length is in the set too but is never reached here; the intact log was checked
            // above.
            for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
                const LoadedScanLog l = readFromBytes(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut)), o);
                if (whole.count(cut)) {
                    EXPECT_EQ(l.status, LoadStatus::Loaded) << "cut at " << cut;
                } else {
                    EXPECT_EQ(l.status, LoadStatus::InvalidLog) << "cut at " << cut << " of " << bytes.size();
                    EXPECT_FALSE(l.records);
                }
            }
            Bytes appended = bytes;
            appended.push_back(0);
            EXPECT_EQ(readFromBytes(appended, o).status, LoadStatus::InvalidLog);
            // A well-formed text with an unknown name is refused just like a stray byte, so the
            // loader does not skip trailers it does not know.
            Expect other;
            other.str("KVR_SOMETHING_ELSE");
            appended = bytes;
            appended.insert(appended.end(), other.b.begin(), other.b.end());
            EXPECT_EQ(readFromBytes(appended, o).status, LoadStatus::InvalidLog);
        }
    }

    // The marks trailer of one record: its text (4 + 2 x 15 bytes), the
    // count and one value; the count's low byte made 2.
    ScanLogState s = basicState("NTFS");
    results::ScanRecords r;
    place(r, s, results::kNoItem, folder("A", 40, 5));
    results::EntryRecord e;
    e.parent = 40;
    e.sector = 9;
    r.entries.add(e);
    const Bytes bytes = writeToBytes(s, r);
    Bytes miscounted = bytes;
    // Counted from the end, the one value takes 2 bytes and the 64-bit count 8, so the low byte of
    // the count is 10 bytes before the end.
    miscounted[bytes.size() - 10] = 2;
    EXPECT_EQ(readFromBytes(miscounted, LoadOptions{}).status, LoadStatus::InvalidLog);

    // Loading into a screen's fresh records: what was placed before the cut
    // is taken out again.
    const Bytes cut(bytes.begin(), bytes.end() - 1);
    MemorySource src(cut);
    ArchiveReader in(src);
    results::ScanRecords into;
    // This overload fills records the caller owns, so a refusal must empty the tree, the item map
    // and the entries alike. Leftovers in one of them would mix with the next log loaded.
    EXPECT_EQ(readScanLog(in, LoadOptions{}, into).status, LoadStatus::InvalidLog);
    EXPECT_TRUE(into.tree.empty());
    EXPECT_EQ(into.treeItems.size(), 0u);
    EXPECT_TRUE(into.entries.empty());
}

TEST(ScanLogDamage, CorruptedFieldsAreRefused) {
    const ScanLogState s = basicState("NTFS");
    results::ScanRecords r;
    place(r, s, results::kNoItem, folder("A", 40, 5));
    results::EntryRecord e;
    e.parent = 40;
    e.sector = 9;
    r.entries.add(e);
    const Bytes good = writeToBytes(s, r);

    // Offsets found by searching the log for what each case damages.
    auto find = [&](const Bytes& needle) {
        // Takes the first match. The needles of the texts include their length prefix, so they do
        // not match inside a longer text with the same letters.
        const auto it = std::search(good.begin(), good.end(), needle.begin(), needle.end());
        EXPECT_NE(it, good.end());
        return static_cast<std::size_t>(it - good.begin());
    };
    Expect mark;
    mark.str("KVRWIN7SR2015_2023");
    Expect form;
    form.str("PHY");
    Expect key;
    key.str("40|9|");
    Expect endMark;
    endMark.line("KVRWIN7SR2015/:*?\"<>|");

    struct Case {
        std::string name;
        std::size_t offset;
        Bytes bytes;
    };
    // The 64-bit count of the file records stands directly behind the end mark, with nothing
    // between them.
    const std::size_t entryCount = find(endMark.b) + endMark.b.size();
    // An offset of 4 skips the mark and the length byte, so the first letter changes and the text
    // stays well formed: "40|9|" becomes "z0|9|". The last two cases claim far more data than the
    // log holds. In the count, 0x10 in the highest of eight bytes makes 2^60; in the length, the
    // FF bytes after the mark announce a 32-bit length of 0xFFFFFFFE.
    const std::vector<Case> cases = {
        {"format mark", find(mark.b) + 4, {'X', 0}},
        {"drive form", find(form.b) + 4, {'Q', 0}},
        {"entry key", find(key.b) + 4, {'z', 0}},
        {"entry count 2^60", entryCount, {0, 0, 0, 0, 0, 0, 0, 0x10}},
        {"text length 4 GiB", find(key.b), {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the good log each time, so that each case has only its own damage. Bytes are
        // overwritten, not inserted, and the rest of the log stays in place.
        Bytes bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<long>(c.offset));
        const LoadedScanLog l = readFromBytes(bad, LoadOptions{});
        EXPECT_EQ(l.status, LoadStatus::InvalidLog);
        EXPECT_FALSE(l.records);
    }
}

// The sizes the readers loop over are refused when no boot sector could have
// given them (one changed byte made a FAT listing run for minutes), and the
// FAT locations of a volume past 2^32 sectors come back whole.
TEST(ScanLogDamage, ParametersNoBootSectorCouldGiveAreRefused) {
    struct Case {
        const char* what;
        const char* fileSystem;
        void (*damage)(fs::PartitionParams&);
    };
    // A size of 0, which basicState leaves in several fields, is accepted. The refused values are
    // either out of range for the file system or, like 3 sectors per cluster, no power of two.
    const Case cases[] = {
        {"FAT cluster of 2^31 sectors", "FAT32", [](fs::PartitionParams& p) { p.SPC = 0x80000000u; }},
        {"FAT cluster of 3 sectors", "FAT16", [](fs::PartitionParams& p) { p.SPC = 3; }},
        {"FAT cluster of 2048 sectors", "FAT32", [](fs::PartitionParams& p) { p.SPC = 2048; }},
        {"FAT16 root of 2^32 sectors", "FAT16", [](fs::PartitionParams& p) { p.RootSectors = 0xFFFFFFFFu; }},
        {"exFAT cluster of 2^17 sectors", "exFAT", [](fs::PartitionParams& p) { p.SPC = 1u << 17; }},
        {"NTFS record of 4 sectors", "NTFS", [](fs::PartitionParams& p) { p.mftSize = 4; }},
        {"NTFS index record of 2^20 sectors", "NTFS", [](fs::PartitionParams& p) { p.indxSize = 1u << 20; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanLogState s = basicState(c.fileSystem);
        results::ScanRecords r;
        place(r, s, results::kNoItem, folder("A", 40, 0));
        // Shows first that the state loads as it is, so the refusals below can only come from the
        // changed value.
        EXPECT_TRUE(readFromBytes(writeToBytes(s, r), LoadOptions{}).records) << "the undamaged log loads";
        c.damage(s.target.targetParams);
        EXPECT_EQ(readFromBytes(writeToBytes(s, r), LoadOptions{}).status, LoadStatus::InvalidLog);
        // The working parameters are still intact here and serve to restore the target's. This has
        // to happen before they are changed themselves, so that each block is tried alone.
        s.target.targetParams = s.workingParams;
        c.damage(s.workingParams);
        EXPECT_EQ(readFromBytes(writeToBytes(s, r), LoadOptions{}).status, LoadStatus::InvalidLog);
    }
}

TEST(ScanLogRoundTrip, FatLocationsBeyondTwoTebibytesComeBackWhole) {
    ScanLogState s = basicState("FAT16");
    // 2^32 sectors of 512 bytes are 2 TiB. The layout gives the FAT and root locations 32 bits
    // each, so start + 4, which is 4294979645, has 12349 as its low half, and the loaded value
    // must have the upper half again.
    const std::uint64_t start = (1ull << 32) + 12345;
    s.target.firstSector = start;
    s.target.endSector = start + 32768;
    s.target.byteLimit = s.target.endSector * 512;  // as a scan sets it: at its end
    s.target.targetParams.firstFAT = start + 4;
    s.target.targetParams.secondFAT = start + 4 + 32;
    s.target.targetParams.RootStart = start + 4 + 64;
    // Follows 4 reserved sectors, two FATs of 32 and a root of 32, so the data begins at start +
    // 100. FAT numbers its clusters from 2, so cluster 0 would lie two clusters of 8 sectors
    // earlier, at start + 84.
    s.target.targetParams.Cluster0Start = start + 4 + 64 + 32 - 16;
    s.workingParams = s.target.targetParams;
    results::ScanRecords r;
    place(r, s, results::kNoItem, folder("A", 40, 0));
    const LoadedScanLog l = readFromBytes(writeToBytes(s, r), LoadOptions{});
    ASSERT_TRUE(l.records);
    EXPECT_EQ(l.state.target.targetParams, s.target.targetParams);
    EXPECT_EQ(l.state.workingParams, s.workingParams);
}

TEST(ScanLogFiles, SaveLoadAndFailures) {
    test::TempDir dir;
    const ScanLogState s = basicState("FAT32");
    results::ScanRecords r;
    place(r, s, results::kNoItem, folder("A", 10, 0));
    const std::string path = dir.file("scan.kvl");
    ASSERT_TRUE(saveScanLog(path, s, r).ok());
    // The file holds the same bytes as the log in memory, so the layout tests above hold for saved
    // files too.
    EXPECT_EQ(test::readFile(path), writeToBytes(s, r));
    EXPECT_TRUE(loadScanLog(path, LoadOptions{}).loaded());
    EXPECT_EQ(readScanLogHeader(path).status, ScanLogHeader::Status::Valid);

    EXPECT_EQ(loadScanLog(dir.file("missing.kvl"), LoadOptions{}).status, LoadStatus::CannotOpen);
    EXPECT_EQ(readScanLogHeader(dir.file("missing.kvl")).status, ScanLogHeader::Status::CannotOpen);
    // A path that cannot be created and a write that fails later have separate results. The first
    // is tested here with a missing directory, the second with a device that opens but takes no
    // data, which needs a Linux system.
    EXPECT_EQ(saveScanLog(dir.file("no/such/dir.kvl"), s, r).status, SaveResult::Status::CannotCreate);
    // A full device: the write fails and the save says so.
    const SaveResult full = saveScanLog("/dev/full", s, r);
    EXPECT_EQ(full.status, SaveResult::Status::WriteFailed);
    EXPECT_FALSE(full.errorText.empty());

    // A well-formed text of one letter and then the end of the file. It opens without trouble, so
    // the result must be Invalid rather than CannotOpen, from the header reader as well as from
    // the loader.
    test::writeFile(path, {0xFF, 0xFE, 0xFF, 0x01, 'x', 0});
    EXPECT_EQ(readScanLogHeader(path).status, ScanLogHeader::Status::Invalid);
    EXPECT_EQ(loadScanLog(path, LoadOptions{}).status, LoadStatus::InvalidLog);
}

}  // namespace
}  // namespace salvage::scanlog
