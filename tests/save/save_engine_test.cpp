// The save walks on trees and tables built here, over a crafted source
// image: which folders are made, which files land where, the counters of the
// count phase and of the save, NTFS names read from file records, and the
// second finding of a Deep Search file counted as invalid.

#include "save/save_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "results/entry_vector.h"
#include "results/results_tree.h"
#include "save/save_outcome.h"
#include "save/save_test_image.h"
#include "storage/sector_reader.h"
#include "support/test_scan_results.h"
#include "support/test_support.h"

namespace salvage::save {
namespace {

using namespace testing;
using results::CheckState;
using results::FileRow;
using results::TreeItem;
namespace fsys = std::filesystem;

// Every file below `root`, as relative paths.
std::set<std::string> filesBelow(const std::string& root) {
    std::set<std::string> out;
    for (const auto& e : fsys::recursive_directory_iterator(root)) {
        out.insert(fsys::relative(e.path(), root).generic_string() + (e.is_directory() ? "/" : ""));
    }
    return out;
}

FileRow fatRow(const std::string& name, std::uint64_t size, std::uint32_t cluster,
               const std::string& type = "Text Document") {
    FileRow row;
    row[results::col::Name] = name;
    row[results::col::Type] = type;
    row[results::col::Size] = std::to_string(size);
    row[results::col::SelfCluster] = std::to_string(cluster);
    row.entry.name = name;
    row.entry.folder = type == "FOLDER";
    row.entry.size = size;
    row.entry.firstCluster = cluster;
    return row;
}

// An NTFS file record of a folder; `fromIndexRecord` marks a second finding.
results::EntryRecord ntfsRecord(const std::string& name, std::uint64_t parent, std::uint64_t sector, std::uint64_t size,
                                bool fromIndexRecord = false) {
    results::EntryRecord r;
    r.name = name;
    r.parent = parent;
    r.sector = sector;
    r.size = size;
    r.fromIndexRecord = fromIndexRecord;
    return r;
}

class SaveEngineTest : public ::testing::Test {
protected:
    test::TempDir dir;
    platform::DeviceRegistry registry{"/nonexistent-sysfs", "/dev", false};
    storage::SectorReader reader{registry};
    Bytes imageBytes = Bytes(2048 * 512);
    std::string devicePath;
    results::ResultsTree tree;
    std::string dest = dir.file("dest");

    void SetUp() override {
        for (std::uint64_t s = 0; s < 2048; ++s)
            for (std::size_t i = 0; i < 512; ++i) imageBytes[s * 512 + i] = patternByte(s, i);
    }
    void attach() {
        test::writeFile(dir.file("src.img"), imageBytes);
        Error error;
        const int n = registry.attachImage(dir.file("src.img"), &error);
        ASSERT_GE(n, 0) << error;
        devicePath = storage::physicalDrivePath(n);
    }
    SaveVolume volume(FileSystemKind kind, std::uint64_t byteLimit = 0) {
        fs::PartitionParams p;
        p.SPC = 1;
        p.SPF = 1;
        p.firstFAT = 1;  // an empty FAT: every file is read contiguously
        p.Cluster0Start = 100;
        std::fill(imageBytes.begin() + 512, imageBytes.begin() + 1024, 0);
        fs::VolumeSetup setup;
        setup.byteLimit = byteLimit;
        return fs::openVolume(kind, fs::VolumeReader{reader.openDevice(devicePath)}, p, std::move(setup));
    }
    void putRecord(std::uint64_t sector, const Bytes& attributes) {
        const Bytes record = mftRecord(attributes);
        std::copy(record.begin(), record.end(), imageBytes.begin() + static_cast<std::ptrdiff_t>(sector * 512));
    }
    TreeItem folder(TreeItem parent, const std::string& text, std::uint32_t self, CheckState state) {
        results::FolderNode node;
        node.self = self;
        return tree.insertFolder(parent, text, node, state);
    }
};

TEST_F(SaveEngineTest, TreeWalkMakesCheckedFoldersWithTheirFiles) {
    attach();
    // Root (partly) -> A (partly) -> B (checked); C (unchecked) -> D (checked);
    // E (unchecked); "../evil" (checked). Clusters double as folder numbers.
    const TreeItem root = tree.insertItem(results::kNoItem, "Root", results::kRootImage, CheckState::Partly);
    const TreeItem a = folder(root, "A", 10, CheckState::Partly);
    folder(a, "B", 11, CheckState::Checked);
    const TreeItem c = folder(root, "C", 12, CheckState::Unchecked);
    folder(c, "D", 13, CheckState::Checked);
    folder(root, "E", 14, CheckState::Unchecked);
    folder(root, "../evil", 15, CheckState::Checked);

    std::map<std::uint64_t, std::vector<FileRow>> listing = {
        {0, {fatRow("root.txt", 100, 20)}},
        {10, {fatRow("a.txt", 100, 21)}},
        {11, {fatRow("b.txt", 700, 22), fatRow("_eleted.txt", 10, 30)}},
        {13, {fatRow("d.bin", 0, 0)}},
        {14, {fatRow("e.txt", 5, 24)}},
        {15, {fatRow("../../outside.txt", 5, 25), fatRow("..", 5, 26)}},
    };
    SaveScan scan;
    scan.volume = volume(FileSystemKind::Fat32);
    scan.results = std::make_shared<test::TestScanResults>(tree, [&](std::uint64_t cluster) { return listing[cluster]; });

    SaveSession session;
    session.destinationRoot = dest;
    FixedPrompts prompts;
    SaveEngine engine(session, prompts, scan);
    engine.countTreeSelection();
    EXPECT_EQ(session.foldersTotal.load(), 4u);  // A, B, D, ../evil
    EXPECT_EQ(session.filesTotal.load(), 5u);
    EXPECT_FALSE(fsys::exists(dest));  // counting writes nothing

    engine.runTreeSave();
    EXPECT_TRUE(session.finished.load());
    EXPECT_EQ(filesBelow(dest),
              (std::set<std::string>{"A/", "A/B/", "A/B/b.txt", "A/B/_eleted.txt", "C/", "C/D/", "C/D/d.bin",
                                     ".._evil/", ".._evil/.._.._outside.txt", ".._evil/__"}));
    EXPECT_EQ(session.foldersDone.load(), 4u);
    EXPECT_EQ(session.filesDone.load(), 5u);
    EXPECT_EQ(test::readFile(dest + "/A/B/b.txt"), expectedBytes(range(122, 2), 700));
    EXPECT_EQ(fsys::file_size(dest + "/C/D/d.bin"), 0u);
    EXPECT_FALSE(fsys::exists(dir.file("outside.txt")));
    EXPECT_EQ(finalCounts(session).of(FileOutcome::Whole), 5u);
    EXPECT_TRUE(saveCompleted(session));

    // A checked root also writes the root folder's files, once.
    tree.setCheckState(root, CheckState::Checked);
    SaveSession second;
    second.destinationRoot = dir.file("dest2");
    SaveEngine again(second, prompts, scan);
    again.countTreeSelection();
    EXPECT_EQ(second.filesTotal.load(), 6u);
    again.runTreeSave();
    EXPECT_TRUE(second.rootFilesDone.load());
    EXPECT_EQ(test::readFile(dir.file("dest2/root.txt")), expectedBytes({120}, 100));
    EXPECT_EQ(second.filesDone.load(), 6u);
}

TEST_F(SaveEngineTest, NtfsFolderFilesFromTheEntryVector) {
    // File records: 500 holds only a DOS name and resident data; 502 holds
    // a Win32 name and is non-resident (3 clusters at 40).
    putRecord(500, concat(fileNameAttribute(u"REPORT~1.TXT", 2, 40), residentData({'d', 'o', 's'})));
    putRecord(502, concat(fileNameAttribute(u"photo.jpg", 1, 40), nonResidentData({0x11, 0x03, 0x28, 0x00}, 1300)));
    attach();

    results::EntryVector entries;
    // Many records of other folders around the folder's own, so that the
    // lookup must find the right stretch.
    for (std::uint64_t p = 0; p < 2000; ++p) {
        if (p != 40) entries.add(ntfsRecord("x", p + 100, 502, 1));
    }
    entries.add(ntfsRecord("", 40, 500, 0));
    entries.add(ntfsRecord("", 40, 502, 0));
    entries.add(ntfsRecord("photo.jpg", 40, 502, 1300, true));  // the same file again, from an index record
    entries.add(ntfsRecord("gone.txt", 40, 4000, 10));          // its record lies beyond the volume
    entries.sortEntryVector();

    const TreeItem root = tree.insertItem(results::kNoItem, "Root", results::kRootImage, CheckState::Partly);
    folder(root, "Docs", 40, CheckState::Checked);
    SaveScan scan;
    scan.results = std::make_shared<test::TestScanResults>(tree, entries);
    scan.volume = volume(FileSystemKind::Ntfs, 2048 * 512);

    SaveSession session;
    session.destinationRoot = dest;
    FixedPrompts prompts;
    SaveEngine engine(session, prompts, scan);
    engine.countTreeSelection();
    EXPECT_EQ(session.filesTotal.load(), 4u);
    engine.runTreeSave();

    EXPECT_EQ(filesBelow(dest), (std::set<std::string>{"Docs/", "Docs/REPORT~1.TXT", "Docs/photo.jpg"}));
    // Every record in the ledger: the second finding apart, the one whose
    // record cannot be read not written.
    const LedgerCounts counts = finalCounts(session);
    EXPECT_EQ(counts.total(), 4u);
    EXPECT_EQ(counts.of(FileOutcome::Whole), 2u);
    EXPECT_EQ(counts.of(FileOutcome::Duplicate, OutcomeReason::FoundTwice), 1u);
    EXPECT_EQ(counts.of(FileOutcome::NotWritten, OutcomeReason::UnreadableRecord), 1u);
    EXPECT_EQ(saveResult(counts), SaveResult::Partial);
    EXPECT_EQ(test::readFile(dest + "/Docs/REPORT~1.TXT"), (Bytes{'d', 'o', 's'}));
    EXPECT_EQ(test::readFile(dest + "/Docs/photo.jpg"), expectedBytes(range(140, 3), 1300));
    EXPECT_EQ(session.invalidEntries.load(), 1u);
    EXPECT_EQ(session.filesDone.load(), 2u);
    EXPECT_TRUE(engine.namesForFiles());
    // Names and sizes read from the records are kept in the vector.
    const auto stored = entries.recordsOfParent(40);
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[0].name, "REPORT~1.TXT");
    EXPECT_EQ(stored[0].size, 3u);
    EXPECT_EQ(stored[1].name, "photo.jpg");
    EXPECT_EQ(stored[1].size, 1300u);
}

TEST_F(SaveEngineTest, SecondFindingOfAFileThatCameOutShortIsNotWrittenAgain) {
    // One run of 2 clusters under a size of 5000 bytes: the file comes out
    // short, kept under its marked name; its finding in an index record is
    // the same file and is not written beside it under its own name.
    putRecord(502, concat(fileNameAttribute(u"short.bin", 1, 40), nonResidentData({0x11, 0x02, 0x28, 0x00}, 5000)));
    attach();
    results::EntryVector entries;
    entries.add(ntfsRecord("", 40, 502, 0));
    entries.add(ntfsRecord("short.bin", 40, 502, 5000, true));
    entries.sortEntryVector();
    const TreeItem root = tree.insertItem(results::kNoItem, "Root", results::kRootImage, CheckState::Partly);
    folder(root, "Docs", 40, CheckState::Checked);
    SaveScan scan;
    scan.results = std::make_shared<test::TestScanResults>(tree, entries);
    scan.volume = volume(FileSystemKind::Ntfs, 2048 * 512);

    SaveSession session;
    session.destinationRoot = dest;
    FixedPrompts prompts;
    SaveEngine engine(session, prompts, scan);
    engine.countTreeSelection();
    engine.runTreeSave();

    EXPECT_EQ(filesBelow(dest), (std::set<std::string>{"Docs/", "Docs/short.bin.incomplete"}));
    const LedgerCounts counts = finalCounts(session);
    EXPECT_EQ(counts.total(), 2u);
    EXPECT_EQ(counts.of(FileOutcome::Short, OutcomeReason::DataEnds), 1u);
    EXPECT_EQ(counts.of(FileOutcome::Duplicate, OutcomeReason::FoundTwice), 1u);
}

TEST_F(SaveEngineTest, ListSaveTakesRowsToTheTopLevel) {
    attach();
    const TreeItem root = tree.insertItem(results::kNoItem, "Root", results::kRootImage, CheckState::Unchecked);
    const TreeItem photos = folder(root, "Photos", 10, CheckState::Unchecked);
    folder(photos, "2024", 11, CheckState::Unchecked);
    std::map<std::uint64_t, std::vector<FileRow>> listing = {
        {10, {fatRow("p.jpg", 10, 30)}},
        {11, {fatRow("q.jpg", 10, 31)}},
    };
    SaveScan scan;
    scan.volume = volume(FileSystemKind::Fat16);
    scan.results = std::make_shared<test::TestScanResults>(tree, [&](std::uint64_t cluster) { return listing[cluster]; });
    scan.folderItemOfRow = [&](const FileRow& row) { return row[results::col::Name] == "Photos" ? photos : 0; };

    // A file and a folder of the same name: the second meets the conflict rule.
    std::vector<FileRow> rows = {fatRow("Photos", 0, 10, "FOLDER"), fatRow("Photos", 20, 40, "JPG File"),
                                 fatRow("unselected.txt", 5, 41)};
    SaveSession session;
    session.destinationRoot = dest;
    FixedPrompts prompts(ConflictReply::Choice::Rename);
    SaveEngine engine(session, prompts, scan);
    engine.countListSelection(rows, {0, 1});
    EXPECT_EQ(session.foldersTotal.load(), 2u);
    EXPECT_EQ(session.filesTotal.load(), 3u);
    engine.runListSave(rows, {1, 0});
    EXPECT_EQ(filesBelow(dest),
              (std::set<std::string>{"Photos/", "Photos/p.jpg", "Photos/2024/", "Photos/2024/q.jpg", "Photos (2)"}));
    EXPECT_EQ(session.foldersDone.load(), 2u);
    EXPECT_EQ(session.filesDone.load(), 3u);
}

// The engine reads a row's typed entry, never its cells: a folder row whose
// Type text was changed is still made as a folder, and a file row whose Type,
// Size and cluster cells say something else is saved as the file its entry
// describes.
TEST_F(SaveEngineTest, ListSaveReadsTheEntryNotTheCells) {
    attach();
    const TreeItem root = tree.insertItem(results::kNoItem, "Root", results::kRootImage, CheckState::Unchecked);
    const TreeItem photos = folder(root, "Photos", 10, CheckState::Unchecked);
    std::map<std::uint64_t, std::vector<FileRow>> listing = {{10, {fatRow("p.jpg", 10, 30)}}};
    SaveScan scan;
    scan.volume = volume(FileSystemKind::Fat32);
    scan.results = std::make_shared<test::TestScanResults>(tree, [&](std::uint64_t cluster) { return listing[cluster]; });
    scan.folderItemOfRow = [&](const FileRow&) { return photos; };

    FileRow folderRow = fatRow("Photos", 0, 10, "FOLDER");
    folderRow[results::col::Type] = "JPG File";
    FileRow fileRow = fatRow("notes.txt", 700, 40);
    fileRow[results::col::Type] = "FOLDER";
    fileRow[results::col::Size] = "5";
    fileRow[results::col::SelfCluster] = "99";
    fileRow[results::col::BasicINDX] = "3";
    const std::vector<FileRow> rows = {folderRow, fileRow};

    SaveSession session;
    session.destinationRoot = dest;
    FixedPrompts prompts;
    SaveEngine engine(session, prompts, scan);
    engine.countListSelection(rows, {0, 1});
    EXPECT_EQ(session.foldersTotal.load(), 1u);
    EXPECT_EQ(session.filesTotal.load(), 2u);
    EXPECT_EQ(session.bytesTotal.load(), 710u);
    engine.runListSave(rows, {0, 1});
    EXPECT_EQ(filesBelow(dest), (std::set<std::string>{"Photos/", "Photos/p.jpg", "notes.txt"}));
    EXPECT_EQ(test::readFile(dest + "/notes.txt"), expectedBytes(range(140, 2), 700));
    EXPECT_EQ(test::readFile(dest + "/Photos/p.jpg"), expectedBytes({130}, 10));
}

// A folder that cannot be made in the destination: its files, and those of
// the checked folders below it, are counted as not written, so the ledger
// still adds up to what the count phase found.
TEST_F(SaveEngineTest, FilesOfAFolderThatCannotBeMadeAreNotWritten) {
    attach();
    const TreeItem root = tree.insertItem(results::kNoItem, "Root", results::kRootImage, CheckState::Partly);
    const TreeItem a = folder(root, "A", 10, CheckState::Checked);
    folder(a, "B", 11, CheckState::Checked);
    folder(root, "C", 12, CheckState::Checked);
    std::map<std::uint64_t, std::vector<FileRow>> listing = {
        {10, {fatRow("a1.txt", 100, 21), fatRow("a2.txt", 100, 22)}},
        {11, {fatRow("b.txt", 100, 23)}},
        {12, {fatRow("c.txt", 100, 24)}},
    };
    SaveScan scan;
    scan.volume = volume(FileSystemKind::Fat32);
    scan.results = std::make_shared<test::TestScanResults>(tree, [&](std::uint64_t cluster) { return listing[cluster]; });
    fsys::create_directories(dest);
    test::writeFile(dest + "/A", Bytes{'x'});  // a file where folder A should go

    SaveSession session;
    session.destinationRoot = dest;
    FixedPrompts prompts;
    SaveEngine engine(session, prompts, scan);
    engine.countTreeSelection();
    ASSERT_EQ(session.filesTotal.load(), 4u);
    engine.runTreeSave();
    EXPECT_EQ(session.filesTotal.load(), 4u);
    EXPECT_TRUE(fsys::exists(dest + "/C/c.txt"));
    const LedgerCounts counts = finalCounts(session);
    EXPECT_EQ(counts.total(), 4u);
    EXPECT_EQ(counts.of(FileOutcome::Whole), 1u);
    EXPECT_EQ(counts.of(FileOutcome::NotWritten, OutcomeReason::FolderNotMade), 3u);
    EXPECT_EQ(outcomeLines(counts),
              (std::vector<std::string>{"1 file saved whole", "3 files not written: its folder could not be made"}));
}

// The content check a scan brings reaches the session: a file it finds
// damaged is written, but not reported as saved whole.
TEST_F(SaveEngineTest, TheScansContentCheckJudgesTheSavedFiles) {
    attach();
    const TreeItem root = tree.insertItem(results::kNoItem, "Root", results::kRootImage, CheckState::Partly);
    folder(root, "A", 10, CheckState::Checked);
    std::map<std::uint64_t, std::vector<FileRow>> listing = {
        {10, {fatRow("fine.jpg", 1000, 21), fatRow("broken.jpg", 1000, 25)}}};
    SaveScan scan;
    scan.volume = volume(FileSystemKind::Fat32);
    scan.results = std::make_shared<test::TestScanResults>(tree, [&](std::uint64_t cluster) { return listing[cluster]; });
    std::vector<std::string> asked;
    scan.damageCheck = [&asked](const fs::Volume&, const fs::FileData&, std::uint64_t, std::string_view name) {
        asked.emplace_back(name);
        return name == "broken.jpg";
    };

    SaveSession session;
    session.destinationRoot = dest;
    FixedPrompts prompts;
    SaveEngine engine(session, prompts, scan);
    engine.countTreeSelection();
    engine.runTreeSave();
    EXPECT_EQ(asked, (std::vector<std::string>{"fine.jpg", "broken.jpg"}));
    EXPECT_EQ(test::readFile(dest + "/A/broken.jpg"), expectedBytes(range(125, 2), 1000));
    const LedgerCounts counts = finalCounts(session);
    EXPECT_EQ(counts.of(FileOutcome::Whole), 1u);
    EXPECT_EQ(counts.of(FileOutcome::Damaged), 1u);
    EXPECT_FALSE(saveCompleted(session));
    EXPECT_EQ(completionText(session),
              "1 file saved whole\n1 file saved but damaged\n\nNot saved whole:\nA/broken.jpg: saved but damaged");
    const auto lines = session.ledger.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].path, dest + "/A/broken.jpg");
}

}  // namespace
}  // namespace salvage::save
