// Basic scan and folder listing of the exFAT fixture (made with mkfs.exfat and
// written and partly deleted through exfat-fuse), checked against its manifest.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "common/file_type_name.h"
#include "fs/boot_params.h"
#include "fs/entry_time_text.h"
#include "fs/exfat/exfat_folder_list.h"
#include "fs/exfat/exfat_reader.h"
#include "platform/device_registry.h"
#include "storage/sector_reader.h"
#include "support/test_support.h"

namespace salvage::fs::exfat {
namespace {

struct ExfatFixture : ::testing::Test {
    platform::DeviceRegistry registry{"/nonexistent-sysfs", "/dev", false};
    storage::SectorReader reader{registry};
    ScanTarget target;
    PartitionParams working;
    bool unusable = false;
    VectorRecordSink sink;
    ScanProgress progress;
    nlohmann::json manifest;

    void SetUp() override {
        const std::string image = test::fixturePath("exfat.img");
        target.devicePath = image;
        target.fileSystem = FileSystemKind::Exfat;
        target.endSector = 32768;
        target.partitionEnd = 32768;
        target.byteLimit = 32768ull * 512;
        ParamsJob job(reader, target, working, unusable);
        ASSERT_TRUE(computePartitionParameters(job));
        std::ifstream in(std::string(SALVAGE_SOURCE_DIR) + "/tests/fixtures/exfat.manifest.json");
        manifest = nlohmann::json::parse(in)["volumes"][0]["entries"];
    }

    ExfatScanResult scan() {
        return scanExfatBasic(VolumeReader{reader.openDevice(target.devicePath)}, target, sink, progress);
    }

    std::uint64_t folderSelf(const std::string& path) const {
        for (const auto& e : manifest)
            if (e["path"] == path) return e["firstCluster"];
        return 0;
    }
};

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }
std::string parentPath(const std::string& path) { return path.substr(0, path.rfind('/')); }

TEST_F(ExfatFixture, EveryFileAndFolderWithItsParent) {
    scan();
    ASSERT_FALSE(sink.dirs.empty());
    EXPECT_EQ(sink.dirs[0].Name, "KVR_Miscellaneous");
    EXPECT_EQ(sink.dirs[0].self, 0x0FFFFFFFu);

    for (const auto& e : manifest) {
        const std::string path = e["path"];
        const std::uint64_t parent = parentPath(path).empty() ? 5 : folderSelf(parentPath(path));
        SCOPED_TRACE(path);
        if (e["type"] == "folder") {
            const auto it = std::find_if(sink.dirs.begin(), sink.dirs.end(),
                                         [&](const auto& d) { return d.Name == baseName(path); });
            ASSERT_NE(it, sink.dirs.end());
            EXPECT_EQ(it->self, e["firstCluster"].get<std::uint64_t>());
            EXPECT_EQ(it->parent, parent);
            EXPECT_EQ(it->Deleted, e["deleted"].get<bool>());
            continue;
        }
        const auto matches = std::count_if(sink.entries.begin(), sink.entries.end(),
                                           [&](const auto& r) { return r.name == baseName(path); });
        if (e.contains("overwritten") && e["overwritten"]) continue;  // its entry set may be gone
        ASSERT_EQ(matches, 1);
        const auto it = std::find_if(sink.entries.begin(), sink.entries.end(),
                                     [&](const auto& r) { return r.name == baseName(path); });
        EXPECT_EQ(it->parent, parent);
        EXPECT_EQ(it->size, e["size"].get<std::uint64_t>());
        // An empty file has no cluster, and no data sector.
        EXPECT_EQ(it->sector, e["size"] == 0 ? 0u : ExfatGeometry::from(target).clusterSector(e["firstCluster"]));
        EXPECT_EQ(it->deleted, e["deleted"].get<bool>());
        EXPECT_EQ(entryTimeTexts(*it).dateTime.size(), 19u);  // "DD-MON-YYYYHH:MM:SS"
    }
}

TEST_F(ExfatFixture, ListsADeletedFolder) {
    scan();
    const std::uint64_t obsolete = folderSelf("/Projects/Obsolete");
    std::vector<results::EntryRecord> mine;
    for (const auto& r : sink.entries)
        if (r.parent == obsolete) mine.push_back(r);
    std::vector<results::FileRow> rows;
    std::vector<std::size_t> refreshes;
    listExfatFolder(mine, rows, {[&](std::size_t n) { refreshes.push_back(n); }, {}, {}});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][results::col::Name], "first.txt");
    EXPECT_EQ(rows[0][results::col::Size], "6000");
    EXPECT_EQ(rows[0][results::col::Type], results::fileTypeName("first.txt"));
    EXPECT_EQ(rows[0][results::col::Time].size(), 8u);
    EXPECT_EQ(rows[0][results::col::Date].size(), 11u);
    EXPECT_TRUE(rows[0].deleted);
    EXPECT_EQ(rows[1][results::col::Name], "second draft.bin");
    EXPECT_EQ(refreshes, std::vector<std::size_t>{0});
}

}  // namespace
}  // namespace salvage::fs::exfat
