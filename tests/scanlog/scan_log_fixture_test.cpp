// Scanning logs of Basic Searches on the real fixture images: saved after the
// scan and loaded into fresh records, they give the same tree, FolderNodes
// and EntryVector; `salvage-cli log info` reads them. Deep Search logs with
// their file-system and partition tables are written again byte for byte.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fs/entry_time_text.h"
#include "scanlog/scan_log_loader.h"
#include "scanlog/scan_log_writer.h"
#include "search/basic/basic_search.h"
#include "support/manifest.h"
#include "support/test_support.h"

namespace salvage::scanlog {
namespace {

using results::TreeItem;

// The image name is used for the manifest, for the fixture file (with ".img" added) and as the
// suffix of the test name, so it must hold only characters GoogleTest accepts there. The file
// system text goes through fileSystemKind and is also compared directly, so its spelling and case
// matter.
struct ImageCase {
    const char* image;
    const char* fileSystem;
};

// Every item in pre-order as depth, text and node (without its handle).
std::vector<std::string> shapeOf(const results::ResultsTree& tree) {
    // An explicit stack replaces recursion. Roots and children are pushed in reverse, so the first
    // sibling is popped first: for children B and C of A, C is pushed, then B, and the output runs
    // A, B, B's subtree, C.
    std::vector<std::string> out;
    std::vector<std::pair<TreeItem, std::size_t>> stack;
    const auto roots = tree.rootItems();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, 0});
    while (!stack.empty()) {
        auto [item, depth] = stack.back();
        stack.pop_back();
        std::string line = std::string(depth, '>') + tree.text(item);
        // An item without a FolderNode gives its text alone, so a node missing on one side of the
        // comparison shows up as a different line.
        if (auto n = tree.folderNode(item))
            line += " {" + n->name + " " + std::to_string(n->self) + " " + std::to_string(n->parent) + " " +
                    std::to_string(n->date) + " " + std::to_string(n->time) + " " + std::to_string(n->deleted) + " " +
                    std::to_string(n->fileCount) + "}";
        out.push_back(line);
        const auto children = tree.children(item);
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, depth + 1});
    }
    return out;
}

class ScanLogOnImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ScanLogOnImage, LogOfABasicSearchLoadsBackWhole) {
    platform::DeviceRegistry registry{"/nonexistent", "/dev", false};
    storage::SectorReader reader{registry};
    const test::Manifest manifest = test::loadManifest(GetParam().image);
    const test::ManifestVolume& volume = manifest.volumes.at(0);
    Error error;
    const int disk = registry.attachImage(test::fixturePath(std::string(GetParam().image) + ".img"), &error);
    ASSERT_GE(disk, 0) << error;
    search::BasicSearchState scan;
    search::BasicSelection sel;
    sel.fileSystem = fileSystemKind(GetParam().fileSystem);
    sel.diskNumber = static_cast<std::uint16_t>(disk);
    sel.partitionStart = volume.startSector;
    // The end is one past the partition's last sector: a start of 2048 and a count of 100 give
    // 2148.
    sel.partitionEnd = volume.startSector + volume.sectorCount;
    sel.diskSectors = manifest.sizeBytes / 512;
    sel.devicePath = storage::physicalDrivePath(disk);
    search::startBasicScan(scan, sel);
    ASSERT_TRUE(search::runBasicScan(reader, scan)) << scan.message;
    reader.closeDevice();

    ScanLogState s;
    s.screen = kBasicScreen;
    s.selectionKind = "Hard Disk";
    s.diskModel = "Disk Image";
    // Saved as disk 0; the image is disk `disk` now.
    const std::string identity =
        "Disk Image||" + std::to_string(manifest.sizeBytes) + "||" + std::to_string(manifest.sizeBytes / 512) + "||";
    // The saved identity ends in 7, while the catalogue offered at load ends the same text with
    // the number the image is attached under. The loader has to match on the fields before that
    // last number and take the new number from the catalogue.
    s.drive.diskIdentity = identity + "7";
    s.drive.diskNumber = 7;
    s.target = scan.target;
    s.workingParams = scan.workingParams;
    s.targetFileSystem = scan.target.fileSystem;
    s.scanDescription = "Disk Image";

    test::TempDir dir;
    const std::string path = dir.file("basic.kvl");
    ASSERT_TRUE(saveScanLog(path, s, scan.records).ok());

    const std::vector<std::string> identities = {identity + std::to_string(disk)};
    DriveCatalogue drives{identities, {}};
    LoadOptions options;
    options.drives = &drives;
    // The log is loaded into records that no scan has touched, so whatever the comparisons below
    // find in them came from the file.
    search::BasicSearchState fresh;
    const LoadedScanLog log = loadScanLog(path, options, fresh.records);
    ASSERT_EQ(log.status, LoadStatus::Loaded);
    EXPECT_EQ(log.state.target.diskNumber, disk);
    EXPECT_EQ(log.state.target.devicePath, storage::physicalDrivePath(disk));
    // The exFAT cell reader's values come back from the stored ones; the
    // partition byte offset is 0, which the reader takes as the target's
    // first sector.
    auto expectedTarget = scan.target.targetParams;
    auto expectedWorking = scan.workingParams;
    // Both parameter sets are expected back with this offset at 0. The check below shows that
    // nothing is lost on exFAT, because the value equals the target's first sector times 512.
    expectedTarget.partitionByteOffset = expectedWorking.partitionByteOffset = 0;
    if (std::string(GetParam().fileSystem) == "exFAT") {
        EXPECT_EQ(scan.target.firstSector * 512, scan.target.targetParams.partitionByteOffset);
    }
    auto loadedTarget = log.state.target.targetParams;
    auto loadedWorking = log.state.workingParams;
    EXPECT_EQ(loadedTarget, expectedTarget);
    EXPECT_EQ(loadedWorking, expectedWorking);
    EXPECT_EQ(log.nodeCount, scan.records.tree.folderNodeCount());
    EXPECT_EQ(shapeOf(fresh.records.tree), shapeOf(scan.records.tree));

    const auto scanned = scan.records.entries.records();
    const auto loaded = fresh.records.entries.records();
    ASSERT_EQ(loaded.size(), scanned.size());
    // The prefix test covers FAT16 and FAT32 but not exFAT, which begins with "ex". Scans of the
    // FAT images must load back without entry records, so the loop below does not run for them.
    const bool fat = std::string(GetParam().fileSystem).starts_with("FAT");
    if (fat) {
        EXPECT_TRUE(loaded.empty());
    }
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        EXPECT_EQ(loaded[i].parent, scanned[i].parent);
        EXPECT_EQ(loaded[i].sector, scanned[i].sector);
        EXPECT_EQ(loaded[i].name, scanned[i].name);
        EXPECT_EQ(loaded[i].size, scanned[i].size);
        EXPECT_EQ(fs::entryTimeTexts(loaded[i]), fs::entryTimeTexts(scanned[i]));
    }

    // Written again from what it loaded, with the drive reference it was
    // saved with, the log is the same byte for byte.
    ScanLogState again = log.state;
    // Loading points the state at the drive it matched. The saved reference and disk number have
    // to be put back before writing, or the two files could differ in these fields although
    // everything else came back whole.
    again.drive = s.drive;
    again.target.diskNumber = s.target.diskNumber;
    const std::string rewritten = dir.file("again.kvl");
    ASSERT_TRUE(saveScanLog(rewritten, again, fresh.records).ok());
    EXPECT_EQ(test::readFile(rewritten), test::readFile(path));

    const auto info =
        test::runCommand(test::shellQuote(test::binPath("salvage-cli")) + " log info --json " + test::shellQuote(path));
    ASSERT_EQ(info.exitCode, 0) << info.err;
    const auto doc = nlohmann::json::parse(info.out);
    EXPECT_EQ(doc["header"]["formatMark"], "KVRWIN7SR2015_2023");
    // The command reports the reference stored in the log, which is 7, and not the number under
    // which the image is attached in this test.
    EXPECT_EQ(doc["drive"]["diskNumber"], 7);
    EXPECT_EQ(doc["counts"]["folderNodes"], scan.records.tree.folderNodeCount());
    EXPECT_EQ(doc["counts"]["entryRecords"], scanned.size());
    EXPECT_EQ(doc["target"]["fileSystem"], std::string(fileSystemName(scan.target.fileSystem)));

    // Cut short: refused with exit status 1 and one line.
    auto bytes = test::readFile(path);
    // The cut file overwrites the good one, so this step has to stay behind the byte comparison
    // and the JSON checks, which both need the log intact.
    bytes.resize(bytes.size() / 2);
    test::writeFile(path, bytes);
    const auto bad =
        test::runCommand(test::shellQuote(test::binPath("salvage-cli")) + " log info " + test::shellQuote(path));
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("invalid"), std::string::npos) << bad.err;
}

// The last argument names each instance after its image. GoogleTest needs these names to be
// unique, so a second case on the same image would need another naming rule.
INSTANTIATE_TEST_SUITE_P(Images, ScanLogOnImage,
                         ::testing::Values(ImageCase{"fat32", "FAT32"}, ImageCase{"fat16", "FAT16"},
                                           ImageCase{"exfat", "exFAT"}, ImageCase{"ntfs", "NTFS"}),
                         [](const auto& info) { return std::string(info.param.image); });

// A Deep Search log of a partition, written by the command line: loaded and
// written again from its typed tables, it is the same file byte for byte.
struct DeepLogCase {
    const char* image;
    int partition;  // from 1
    const char* fileSystem;
    std::size_t fileSystemRows;        // Deep FAT: the file systems found
    std::size_t partitionContextRows;  // Deep exFAT / NTFS: the disk's partitions
};

class DeepLogOnImage : public ::testing::TestWithParam<DeepLogCase> {};

TEST_P(DeepLogOnImage, WrittenAgainFromItsRecordsIsTheSameFile) {
    const DeepLogCase c = GetParam();
    const test::Manifest manifest = test::loadManifest(c.image);
    test::TempDir dir;
    const std::string path = dir.file("deep.kvl");
    const std::string image = test::shellQuote(test::fixturePath(std::string(c.image) + ".img"));
    const auto scanned = test::runCommand(test::shellQuote(test::binPath("salvage-cli")) + " --quiet --image " + image +
                                          " deep " + image + " -p " + std::to_string(c.partition) + " --fs " +
                                          c.fileSystem + " --log " + test::shellQuote(path));
    ASSERT_EQ(scanned.exitCode, 0) << scanned.err;

    LoadOptions options;
    options.screen = 0;
    results::ScanRecords records;
    const LoadedScanLog log = loadScanLog(path, options, records);
    ASSERT_EQ(log.status, LoadStatus::Loaded);
    ASSERT_EQ(log.state.fileSystems.size(), c.fileSystemRows);
    ASSERT_EQ(log.state.partitionContext.size(), c.partitionContextRows);
    for (const auto& system : log.state.fileSystems) {
        EXPECT_EQ(system.PartType, fileSystemKind(c.fileSystem));
        EXPECT_GT(system.SPC, 0u);
    }
    // One row per partition of the disk, numbered from 1, where the image has it.
    for (std::size_t i = 0; i < log.state.partitionContext.size(); ++i) {
        const auto& row = log.state.partitionContext[i];
        const test::ManifestVolume& volume = manifest.volumes.at(i);
        EXPECT_EQ(row.Part, i + 1);
        EXPECT_EQ(row.St_Sec, volume.startSector);
        EXPECT_EQ(row.Clus0, volume.startSector);
        EXPECT_EQ(row.End_Sec, volume.startSector + volume.sectorCount);
        EXPECT_EQ(row.Drive_E_Sec, manifest.sizeBytes / 512);
        EXPECT_TRUE(row.driveVolumePath.empty());
    }

    const std::string again = dir.file("again.kvl");
    ASSERT_TRUE(saveScanLog(again, log.state, records).ok());
    EXPECT_EQ(test::readFile(again), test::readFile(path));
}

INSTANTIATE_TEST_SUITE_P(Images, DeepLogOnImage,
                         ::testing::Values(DeepLogCase{"card_remnant", 1, "FAT32", 2, 0},
                                           DeepLogCase{"multi_fs", 2, "NTFS", 0, 3},
                                           DeepLogCase{"multi_fs", 3, "exFAT", 0, 3}),
                         [](const auto& info) {
                             return std::string(info.param.image) + "_" + std::to_string(info.param.partition);
                         });

}  // namespace
}  // namespace salvage::scanlog
