// The end of a command-line save, made from the ledger of a real save over an
// in-memory source: the summary's lines, the JSON ledger, and the exit status
// with its line, for each way a save ends that needs no full drive (the
// fixture tests run that one through the program).

#include "cli/save_summary.h"
#include "cli/exit_status.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "results/results_tree.h"
#include "save/save_engine.h"
#include "save/save_test_image.h"
#include "storage/memory_device.h"
#include "support/test_scan_results.h"
#include "support/test_support.h"

namespace salvage::cli {
namespace {

using namespace save::testing;
using results::CheckState;
namespace fsys = std::filesystem;

// Builds one row as the folder listing below hands it to the save. The name goes into both the
// Name column and the entry, so the two agree; the size and first cluster are all that place the
// file's data, since the test's FAT holds no chains.
results::FileRow fatRow(const std::string& name, std::uint64_t size, std::uint32_t cluster) {
    results::FileRow row;
    row[results::col::Name] = name;
    row.entry.name = name;
    row.entry.size = size;
    row.entry.firstCluster = cluster;
    return row;
}

// Each case runs a real save on its own image, device, tree and temporary folder, so nothing
// carries over. The text summary, the JSON and the exit status are then all taken from the one
// session, which shows that they agree on how the save ended.
TEST(SaveSummary, LinesLedgerAndExitStatusByHowTheSaveEnded) {
    // Files of folder A: cluster C at sector 100 + C. big.bin (40 sectors
    // from 160) is read 8 sectors at a time.
    const std::vector<results::FileRow> files = {fatRow("photo.jpg", 1000, 21), fatRow("big.bin", 20000, 60),
                                                 fatRow("notes.txt", 100, 40)};
    // A case is the change made before the save plus what the three reports must then say.
    struct Case {
        const char* what;
        // Gets the path where folder A will be saved, the device and the scan, so a case can
        // disturb the destination, the source or the content check.
        std::function<void(const std::string& folder, storage::MemoryDevice&, save::SaveScan&)> prepare;
        save::ConflictReply::Choice onConflict;
        // 0 when the files are whole or skipped, 3 when some were saved but not whole, 1 when none
        // could be written.
        int exitStatus;
        std::string lines;    // the outcome lines of the summary
        std::string endLine;  // for standard error
        std::map<std::string, std::uint64_t> outcomes;
        // Given relative to the destination. Skipped files and files never written leave it empty
        // too: the summary has no "Not whole" part for them.
        std::string notWhole;  // the summary's line of the one file not whole; "": none
    };
    using Choice = save::ConflictReply::Choice;
    // The unreadable case in numbers: big.bin needs 40 sectors, 160 to 199. The reads at 160 and
    // 168 succeed, giving 16 * 512 = 8192 bytes; the third covers 176 to 183 and fails on sector
    // 180. The message therefore names 176, the start of the failed read, not the bad sector
    // itself.
    const std::vector<Case> cases = {
        {"all whole",
         [](const std::string&, storage::MemoryDevice&, save::SaveScan&) {},
         Choice::Rename,
         0,
         "3 files saved whole\n",
         "",
         {{"whole", 3}},
         ""},
        {"skip all on conflicts",
         [&files](const std::string& folder, storage::MemoryDevice&, save::SaveScan&) {
             // Files with the same names are already in the target folder, so each of the three
             // meets a conflict and gets the Skip answer.
             fsys::create_directories(folder);
             for (const auto& row : files) test::writeFile(folder + "/" + row.entry.name, Bytes{'o', 'l', 'd'});
         },
         Choice::Skip,
         0,
         "3 files skipped (already existed)\n",
         "",
         {{"skipped", 3}},
         ""},
        {"one unreadable sector inside a file",
         [](const std::string&, storage::MemoryDevice& device, save::SaveScan&) { device.markUnreadable(180, 1); },
         Choice::Rename,
         3,
         "2 files saved whole\n1 file saved short: unreadable sectors\n",
         "1 of 3 files did not come out whole (see the summary)",
         {{"whole", 2}, {"short", 1}},
         "A/big.bin.incomplete: saved short: unreadable sectors (cannot read sector 176); 8192 of 20000 bytes written"},
        {"a file the content check finds damaged",
         [](const std::string&, storage::MemoryDevice&, save::SaveScan& scan) {
             // Reports photo.jpg alone as damaged, whatever its bytes. All 1000 bytes are still
             // written and the file keeps its plain name, unlike the short one, which gets
             // ".incomplete".
             scan.damageCheck = [](const fs::Volume&, const fs::FileData&, std::uint64_t, std::string_view name) {
                 return name == "photo.jpg";
             };
         },
         Choice::Rename,
         3,
         "2 files saved whole\n1 file saved but damaged\n",
         "1 of 3 files did not come out whole (see the summary)",
         {{"whole", 2}, {"damaged", 1}},
         "A/photo.jpg: saved but damaged: its content is damaged; 1000 of 1000 bytes written"},
        {"a folder that cannot be made",
         [](const std::string& folder, storage::MemoryDevice&, save::SaveScan&) {
             // Only the parent is made as a folder; a plain file then takes the name A, so the
             // folder cannot be created there.
             fsys::create_directories(fsys::path(folder).parent_path());
             test::writeFile(folder, Bytes{'x'});
         },
         Choice::Rename,
         1,
         "3 files not written: its folder could not be made\n",
         "no file could be written",
         {{"notWritten", 3}},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string dest = dir.file("dest");
        Bytes image(2048 * 512);
        for (std::uint64_t s = 0; s < 2048; ++s)
            for (std::size_t i = 0; i < 512; ++i) image[s * 512 + i] = patternByte(s, i);
        // Sector 1 is the whole FAT (firstFAT and SPF are 1). Left with pattern bytes, its entries
        // would look like links to arbitrary clusters. Its 128 four-byte entries cover the highest
        // cluster used, 99.
        std::fill(image.begin() + 512, image.begin() + 1024, 0);  // an empty FAT: files read contiguously
        const auto device = storage::MemoryDevice::make(image);

        results::ResultsTree tree;
        const auto root = tree.insertItem(results::kNoItem, "Root", results::kRootImage, CheckState::Partly);
        results::FolderNode node;
        // The key that the listing callback below answers to: cluster 10 yields the three files,
        // any other cluster none. The folder's rows thus come from the callback, not from
        // directory data in the image.
        node.self = 10;
        tree.insertFolder(root, "A", node, CheckState::Checked);
        fs::PartitionParams params;
        params.SPC = 1;
        params.SPF = 1;
        params.firstFAT = 1;
        // With one sector per cluster, photo.jpg at cluster 21 starts at sector 121.
        params.Cluster0Start = 100;
        save::SaveScan scan;
        scan.volume = fs::openVolume(FileSystemKind::Fat32, fs::VolumeReader{device}, params);
        scan.results = std::make_shared<test::TestScanResults>(tree, [&files](std::uint64_t cluster) {
            return cluster == 10 ? files : std::vector<results::FileRow>{};
        });
        // Must come before the engine is built from the scan, so that a content check set here is
        // in place, and after the device exists, so that its sectors can be marked.
        c.prepare(dest + "/A", *device, scan);

        save::SaveSession session;
        session.destinationRoot = dest;
        save::FixedPrompts prompts(c.onConflict);
        save::SaveEngine engine(session, prompts, scan);
        engine.countTreeSelection();
        engine.runTreeSave();

        const std::string text = saveSummaryText(session);
        // The leading " bytes\n" ties the outcome lines to the line just before them, so an
        // unexpected outcome ahead of them fails the test.
        EXPECT_NE(text.find(" bytes\n" + c.lines), std::string::npos) << text;
        if (c.notWhole.empty()) {
            EXPECT_EQ(text.find("Not whole:"), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find("Not whole:\n  " + dest + "/" + c.notWhole + "\n"), std::string::npos) << text;
        }

        const auto j = saveSummaryJson(session);
        std::uint64_t sum = 0;
        // at() requires every outcome key in the JSON, even when its count is zero; an outcome the
        // case does not list must be 0.
        for (const char* key : {"whole", "damaged", "short", "skipped", "notWritten", "duplicate"}) {
            const std::uint64_t n = j.at("outcomes").at(key);
            EXPECT_EQ(n, c.outcomes.contains(key) ? c.outcomes.at(key) : 0) << key;
            sum += n;
        }
        // Every selected file ends in exactly one outcome: in the unreadable case 2 whole + 1
        // short = 3.
        EXPECT_EQ(sum, j.at("filesTotal").get<std::uint64_t>());
        EXPECT_EQ(j.at("notWhole").size(), c.notWhole.empty() ? 0u : 1u) << j.at("notWhole");
        for (const char* key : {"destination", "filesTotal", "foldersTotal", "filesDone", "foldersDone",
                                "invalidEntries", "skipped", "errors"})
            EXPECT_TRUE(j.contains(key)) << key;

        // The false says that the user did not stop the save, so the status follows from the
        // outcomes.
        const SaveEnd end = saveEnd(session, prompts.lastMessage, false);
        EXPECT_EQ(end.exitStatus, c.exitStatus);
        EXPECT_EQ(end.line, c.endLine);
    }
}

// "Invalid entries: N" says which with --verbose: the second findings of a
// file, which were not written again.
TEST(SaveSummary, VerboseNamesTheInvalidEntries) {
    // The session is filled by hand, without an engine, to give one file found twice.
    save::SaveSession session;
    session.filesTotal = 2;
    session.filesDone = 2;
    session.ledger.record({save::FileOutcome::Whole, save::OutcomeReason::None, "/d/photo.jpg", {}, 10, 10});
    // Same path as the whole file, with 0 of 10 bytes written.
    session.ledger.record({save::FileOutcome::Duplicate, save::OutcomeReason::FoundTwice, "/d/photo.jpg", {}, 0, 10});
    session.invalidEntries = 1;
    // Without verbose, "Skipped" follows the count directly, so no path is named between them.
    EXPECT_NE(saveSummaryText(session).find("Invalid entries: 1\nSkipped: 0\n"), std::string::npos)
        << saveSummaryText(session);
    const std::string verbose = saveSummaryText(session, true);
    EXPECT_NE(verbose.find("Invalid entries: 1\n  /d/photo.jpg: found twice"), std::string::npos) << verbose;
    EXPECT_NE(verbose.find("\nSkipped: 0\n"), std::string::npos) << verbose;
}

// Stopped by the user: the save's own line and the stopped status (4),
// whatever the ledger.
TEST(SaveSummary, AStoppedSaveSaysSo) {
    save::SaveSession session;
    session.filesTotal = 5;
    session.filesDone = 2;
    // Adds two whole files by count alone, with no paths.
    session.ledger.recordCount(save::FileOutcome::Whole, save::OutcomeReason::None, 2);
    // True marks the save as stopped. Both files done are whole, yet the status is the stopped
    // one, and the line takes its 2 of 5 from the session's counts.
    const SaveEnd end = saveEnd(session, {}, true);
    EXPECT_EQ(end.exitStatus, cli::kExitStopped);
    EXPECT_EQ(end.line, "save stopped: 2 of 5 files written");
}

}  // namespace
}  // namespace salvage::cli
