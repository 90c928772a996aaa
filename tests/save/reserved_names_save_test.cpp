// Names from disk that Windows does not allow in a folder, saved through
// the engine: on Windows (the build that runs under wine) each becomes a
// valid file holding its own bytes; on Linux the names are kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "platform/name_rules.h"
#include "results/results_tree.h"
#include "save/save_engine.h"
#include "save/save_test_image.h"
#include "storage/sector_reader.h"
#include "support/test_scan_results.h"
#include "support/test_support.h"

namespace salvage::save {
namespace {

using namespace testing;
using results::CheckState;
using results::FileRow;

// The name, size and cluster go into both the text cells and the typed entry. The engine saves
// from the entry, so a cell that differed from it would not change the file written.
FileRow fileRow(const std::string& name, std::uint64_t size, std::uint32_t cluster) {
    FileRow row;
    row[results::col::Name] = name;
    row[results::col::Type] = "Text Document";
    row[results::col::Size] = std::to_string(size);
    row[results::col::SelfCluster] = std::to_string(cluster);
    row.entry.name = name;
    row.entry.size = size;
    row.entry.firstCluster = cluster;
    return row;
}

TEST(ReservedNamesSave, EveryNameBecomesAFileWithItsOwnBytes) {
    test::TempDir dir;
    Bytes image(2048 * 512);
    for (std::uint64_t s = 0; s < 2048; ++s)
        for (std::size_t i = 0; i < 512; ++i) image[s * 512 + i] = patternByte(s, i);
    // Clears bytes 512 to 1023, which is sector 1, matching firstFAT = 1 and SPF = 1 below. This
    // has to come after the pattern fill and before the image is written out, or pattern bytes
    // would be read as FAT entries.
    std::fill(image.begin() + 512, image.begin() + 1024, 0);  // an empty FAT: files are contiguous
    test::writeFile(dir.file("src.img"), image);
    platform::DeviceRegistry registry{"/nonexistent-sysfs", "/dev", false};
    storage::SectorReader reader{registry};
    Error error;
    const int disk = registry.attachImage(dir.file("src.img"), &error);
    ASSERT_GE(disk, 0) << error;

    fs::PartitionParams p;
    p.SPC = 1;
    p.SPF = 1;
    p.firstFAT = 1;
    p.Cluster0Start = 100;
    SaveScan scan;
    scan.volume = fs::openVolume(FileSystemKind::Fat16,
                                 fs::VolumeReader{reader.openDevice(storage::physicalDrivePath(disk))}, p, {});
    results::ResultsTree tree;
    tree.insertItem(results::kNoItem, "Root", results::kRootImage, CheckState::Unchecked);
    // The rows saved here are all files, so no folder is ever listed and no row maps to a tree
    // item.
    scan.results = std::make_shared<test::TestScanResults>(tree, [](std::uint64_t) { return std::vector<FileRow>{}; });
    scan.folderItemOfRow = [](const FileRow&) { return 0; };

    // Name on disk, its name on Windows, its first cluster (cluster 0
    // starts at sector 100, one sector a cluster).
    const bool windows = platform::destinationNameRules() == platform::NameRules::Windows;
    struct Case {
        const char* name;
        const char* windowsName;
        std::uint32_t cluster;
    };
    // Device names get a leading underscore whatever their case or extension; a trailing dot or
    // space and the characters : and ? are each replaced by one. Clusters differ, so two files
    // swapped by mistake would not match.
    const Case cases[] = {
        {"CON", "_CON", 10},          {"aux.txt", "_aux.txt", 11}, {"Nul", "_Nul", 12},
        {"com1.log", "_com1.log", 13}, {"notes.", "notes_", 14},    {"end ", "end_", 15},
        {"a:b?.txt", "a_b_.txt", 16},  {"con.d", "_con.d", 17},
    };
    std::vector<FileRow> rows;
    std::vector<std::size_t> order;
    for (const auto& c : cases) {
        order.push_back(rows.size());
        // 300 bytes fit in one 512-byte cluster, so neighbouring files never overlap.
        rows.push_back(fileRow(c.name, 300, c.cluster));
    }
    SaveSession session;
    session.destinationRoot = dir.file("dest");
    FixedPrompts prompts;
    SaveEngine engine(session, prompts, scan);
    // Counting and saving take the same rows and order, here every row from 0 to 7.
    engine.countListSelection(rows, order);
    engine.runListSave(rows, order);

    std::set<std::string> expectedNames;
    for (const auto& c : cases) {
        const std::string name = windows ? c.windowsName : c.name;
        expectedNames.insert(name);
        // CON at cluster 10, for example, must hold the first 300 bytes of sector 110.
        EXPECT_EQ(test::readFile(dir.file("dest") + "/" + name), expectedBytes({100u + c.cluster}, 300)) << name;
    }
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("dest")))
        names.insert(e.path().filename().string());
    // Comparing the listed names matters because Windows drops a trailing dot or space when it
    // opens a path, so reading a file back does not prove its exact name. It also shows up stray
    // extra files.
    EXPECT_EQ(names, expectedNames);
    EXPECT_EQ(session.filesDone.load(), std::size(cases));
}

}  // namespace
}  // namespace salvage::save
