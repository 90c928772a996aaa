// Basic scan and folder listing of the NTFS fixture (made with mkntfs and
// written and partly deleted through ntfs-3g), checked against its manifest.

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fs/boot_params.h"
#include "fs/ntfs/ntfs_basic_scan.h"
#include "fs/ntfs/ntfs_folder_list.h"
#include "fs/volume.h"
#include "platform/device_registry.h"
#include "search/basic/entry_folder_listing.h"
#include "storage/sector_reader.h"
#include "support/test_support.h"

namespace salvage::fs::ntfs {
namespace {

// Each test gets a fresh instance. scan() fills runList, sink and progress, so a test calls it
// before entriesOf() or runList.mftRecordSector().
struct NtfsFixture : ::testing::Test {
    platform::DeviceRegistry registry{"/nonexistent-sysfs", "/dev", false};
    storage::SectorReader reader{registry};
    ScanTarget target;
    PartitionParams working;
    bool unusable = false;
    VectorRecordSink sink;
    ScanProgress progress;
    MftRunList runList;
    nlohmann::json manifest;

    // The image is treated as one volume starting at sector 0: 32768 sectors of 512 bytes give a
    // byte limit of 16777216. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        target.devicePath = test::fixturePath("ntfs.img");
        target.fileSystem = FileSystemKind::Ntfs;
        target.endSector = 32768;
        target.partitionEnd = 32768;
        target.byteLimit = 32768ull * 512;
        ParamsJob job(reader, target, working, unusable);
        ASSERT_TRUE(computePartitionParameters(job));
        // This has to come before scan(), which takes its geometry from target.targetParams.
        target.targetParams = working;
        std::ifstream in(std::string(SALVAGE_SOURCE_DIR) + "/tests/fixtures/ntfs.manifest.json");
        manifest = nlohmann::json::parse(in)["volumes"][0]["entries"];
    }

    // The device is opened from the current target.devicePath on each call, so a test can redirect
    // later reads by changing that path.
    VolumeReader volume() { return VolumeReader{reader.openDevice(target.devicePath)}; }
    NtfsScanResult scan() { return scanNtfsBasic(volume(), NtfsGeometry::from(target.targetParams), runList, sink, progress); }

    // Returns 0 for a path the manifest lacks; record 0 is the $MFT itself, so it cannot be
    // mistaken for a listed file.
    std::uint64_t recordOf(const std::string& path) const {
        for (const auto& e : manifest)
            if (e["path"] == path) return e["mftRecord"];
        return 0;
    }
    std::vector<results::EntryRecord> entriesOf(std::uint64_t parent) const {
        std::vector<results::EntryRecord> out;
        for (const auto& r : sink.entries)
            if (r.parent == parent) out.push_back(r);
        return out;
    }
};

// "/docs/a.txt" gives "a.txt" here and "/docs" from parentPath(). For "/a.txt" the parent is
// empty, which callers turn into record 5, the NTFS root directory. Paths need their leading
// slash: without any slash, parentPath() would return the whole name.
std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }
std::string parentPath(const std::string& path) { return path.substr(0, path.rfind('/')); }

TEST_F(NtfsFixture, FoldersRecordedWithRecordNumbersAndParents) {
    const NtfsScanResult result = scan();
    EXPECT_GT(result.totalSectors, 0u);
    EXPECT_EQ(progress.currentSector.load(), result.totalSectors);
    for (const auto& d : sink.dirs) EXPECT_NE(d.Name, ".") << "the root gives no DirRecord";
    for (const auto& e : manifest) {
        if (e["type"] != "folder") continue;
        const std::string path = e["path"];
        SCOPED_TRACE(path);
        // The search goes by name alone and takes the first match, so folder names in the manifest
        // have to be unique across the volume.
        const auto it = std::find_if(sink.dirs.begin(), sink.dirs.end(),
                                     [&](const auto& d) { return d.Name == baseName(path); });
        ASSERT_NE(it, sink.dirs.end());
        EXPECT_EQ(it->self, e["mftRecord"].get<std::uint64_t>());
        EXPECT_EQ(it->parent, parentPath(path).empty() ? 5 : recordOf(parentPath(path)));
        EXPECT_EQ(it->Deleted, e["deleted"].get<bool>());
    }
}

TEST_F(NtfsFixture, EveryFileListedUnderItsFolderWithSize) {
    scan();
    std::map<std::uint64_t, std::vector<results::FileRow>> listed;
    for (const auto& e : manifest) {
        if (e["type"] != "file") continue;
        const std::string path = e["path"];
        const std::uint64_t parent = parentPath(path).empty() ? 5 : recordOf(parentPath(path));
        // Passing listed[parent] below creates the map entry, so a folder is listed once even if
        // it yields no rows.
        if (!listed.contains(parent)) {
            auto records = entriesOf(parent);
            listNtfsFolder(volume(), records, target, &working, listed[parent]);
        }
        SCOPED_TRACE(path);
        const auto& rows = listed[parent];
        const auto it = std::find_if(rows.begin(), rows.end(),
                                     [&](const auto& r) { return r[results::col::Name] == baseName(path); });
        ASSERT_NE(it, rows.end());
        EXPECT_EQ((*it)[results::col::Size], std::to_string(e["size"].get<std::uint64_t>()));
        // The row holds the sector of the file's MFT record, not of its data; runList, filled by
        // scan(), translates the record number.
        EXPECT_EQ((*it)[results::col::Sector], std::to_string(runList.mftRecordSector(e["mftRecord"])));
        EXPECT_EQ(it->deleted, e["deleted"].get<bool>());
        EXPECT_EQ((*it)[results::col::Date].size(), 11u);
    }
    EXPECT_EQ(target.targetParams.SPC, 8u) << "the $MFTMirr check keeps a right cluster size";
}

TEST_F(NtfsFixture, SecondListingReadsOnlyEmptyFiles) {
    scan();
    results::EntryVector entries;
    for (const auto& r : sink.entries) entries.add(r);
    entries.sortEntryVector();
    // Rows come back through a parameter because ASSERT_TRUE needs a function returning void. A
    // failed open leaves only the lambda, with rows still empty. Both calls share the same
    // entries, so sizes found by the first listing are there for the second.
    auto listRoot = [&](std::vector<results::FileRow>& rows) {
        const auto ntfs = openVolume(FileSystemKind::Ntfs, volume(), target.targetParams);
        ASSERT_TRUE(ntfs);
        FolderRequest request;
        request.targetParams = &target.targetParams;
        request.workingParams = &working;
        search::listEntryFolder(*ntfs, entries, 5, request, rows);
    };
    std::vector<results::FileRow> first;
    listRoot(first);
    ASSERT_FALSE(first.empty());
    // With the device gone, only records whose size is still 0 need it.
    target.devicePath = "/nonexistent/ntfs.img";
    std::vector<results::FileRow> second;
    listRoot(second);
    // Rows keep the order of the first listing, so the comparison checks order as well as names.
    std::vector<std::string> expected;
    for (const auto& row : first)
        if (row[results::col::Size] != "0") expected.push_back(row[results::col::Name]);
    std::vector<std::string> got;
    for (const auto& row : second) got.push_back(row[results::col::Name]);
    EXPECT_EQ(got, expected);
}

TEST_F(NtfsFixture, UnreadableSlotKeepsLaterNumbers) {
    // A copy of the image whose MFT record 66 is no longer a "FILE" record:
    // it is passed over, and every later record keeps its number.
    test::TempDir dir;
    auto bytes = test::readFile(target.devicePath);
    scan();
    // The run list must already be built by scan(). A result of 0 would put the damage into the
    // boot sector, hence the check before the write.
    const std::uint64_t sector66 = runList.mftRecordSector(66);
    ASSERT_NE(sector66, 0u);
    // Changing the first byte turns the signature "FILE" into "XILE".
    bytes[sector66 * 512] = 'X';
    test::writeFile(dir.file("damaged.img"), bytes);
    target.devicePath = dir.file("damaged.img");
    VectorRecordSink damaged;
    // A separate sink keeps the first scan's records for comparison.
    scanNtfsBasic(volume(), NtfsGeometry::from(target.targetParams), runList, damaged, progress);
    // Exactly one entry may be missing, so record 66 has to be one that gave an entry in the
    // intact image.
    EXPECT_EQ(damaged.entries.size() + 1, sink.entries.size());
    // If the skipped slot shifted the numbering, a later folder would carry a different self under
    // the same name and find no match.
    for (const auto& d : damaged.dirs)
        EXPECT_TRUE(std::any_of(sink.dirs.begin(), sink.dirs.end(),
                                [&](const auto& o) { return o.self == d.self && o.Name == d.Name; }));
}

}  // namespace
}  // namespace salvage::fs::ntfs
