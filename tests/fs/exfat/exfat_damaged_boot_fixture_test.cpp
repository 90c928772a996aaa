// A Basic Search of the exFAT fixture after the accidents that take a
// card's boot sector: the folders come back under their names, every file
// whose entry survives is listed with its size, and the files saved from the
// result equal the originals.
//
// - Only the boot sector lost: the backup boot sector gives the geometry.
// - Both boot regions lost (sectors 0 to 23, here overwritten with a byte
//   pattern): the root directory is found by its bitmap and up-case entries,
//   the geometry worked out from them and the FAT found before the heap.
// - The first 2 MiB lost, FAT included: the same, without a FAT. Folders of
//   one cluster are still read whole, but a fragmented live file can only be
//   read as one stretch, so its saved copy is not the original.

#include <gtest/gtest.h>

#include <map>

#include "save/file_writers.h"
#include "save/save_prompts.h"
#include "search/basic/basic_search.h"
#include "search/basic/folder_contents.h"
#include "storage/sector_reader.h"
#include "support/manifest.h"
#include "support/test_support.h"

namespace salvage::fs::exfat {
namespace {

using results::kNoItem;
using results::TreeItem;

struct Damage {
    const char* name;
    std::uint64_t sectors;  // from sector 0
    bool pattern;           // a byte pattern rather than zeros
    bool fatSurvives;
};

class ExfatDamagedBoot : public ::testing::TestWithParam<Damage> {
protected:
    platform::DeviceRegistry registry{"/nonexistent", "/dev", false};
    storage::SectorReader reader{registry};
    salvage::test::TempDir dir;
    search::BasicSearchState state;
    salvage::test::Manifest manifest = salvage::test::loadManifest("exfat");
    const salvage::test::ManifestVolume& volume = manifest.volumes.at(0);

    void SetUp() override {
        auto bytes = salvage::test::readFile(salvage::test::fixturePath("exfat.img"));
        const Damage& d = GetParam();
        ASSERT_GE(bytes.size(), d.sectors * 512);
        for (std::size_t i = 0; i < d.sectors * 512; ++i)
            bytes[i] = d.pattern ? static_cast<std::uint8_t>(i * 31 + 7) : 0;
        const std::string image = dir.file("damaged.img");
        salvage::test::writeFile(image, bytes);

        Error error;
        const int disk = registry.attachImage(image, &error);
        ASSERT_GE(disk, 0) << error;
        search::BasicSelection sel;
        sel.fileSystem = FileSystemKind::Exfat;
        sel.diskNumber = static_cast<std::uint16_t>(disk);
        sel.partitionStart = volume.startSector;
        sel.partitionEnd = volume.startSector + volume.sectorCount;
        sel.diskSectors = manifest.sizeBytes / 512;
        sel.devicePath = storage::physicalDrivePath(disk);
        search::startBasicScan(state, sel);
        ASSERT_TRUE(search::runBasicScan(reader, state)) << state.message;
    }
    void TearDown() override { reader.closeDevice(); }

    TreeItem itemOf(const std::string& folderPath) const {
        TreeItem item = state.records.tree.firstItem();
        std::size_t from = 1;
        while (item != kNoItem && from <= folderPath.size()) {
            const std::size_t slash = std::min(folderPath.find('/', from), folderPath.size());
            item = state.records.tree.findChild(item, folderPath.substr(from, slash - from));
            from = slash + 1;
        }
        return item;
    }
};

TEST_P(ExfatDamagedBoot, BootSectorIsStillUnusableButTheGeometryIsFound) {
    EXPECT_TRUE(state.bootSectorUnusable);
    const PartitionParams& p = state.target.targetParams;
    EXPECT_EQ(p.SPC, 8u);
    EXPECT_EQ(p.RootStart, 5u);
    EXPECT_EQ(p.Cluster0Start, 4096u);
    EXPECT_EQ(p.heapClusterOffset, 512u);
    EXPECT_EQ(p.partitionByteOffset, 0u);
    EXPECT_EQ(p.fatByteOffset, GetParam().fatSurvives ? 2048u * 512 : 0u);
    EXPECT_EQ(p, state.workingParams);
}

TEST_P(ExfatDamagedBoot, EveryFolderUnderItsNameAndEveryFileListed) {
    std::map<std::string, std::vector<const salvage::test::ManifestEntry*>> byFolder;
    for (const auto& e : volume.entries) {
        if (e.folder) {
            SCOPED_TRACE(e.path);
            EXPECT_NE(itemOf(e.path), kNoItem);
            continue;
        }
        // An overwritten file's slot may be reused.
        if (e.overwritten) continue;
        byFolder[e.parentPath()].push_back(&e);
    }
    ASSERT_FALSE(byFolder.empty());
    // Each file found is counted once for the status line.
    EXPECT_EQ(state.fileEntryCount(), state.records.entries.size());
    for (const auto& [folder, files] : byFolder) {
        SCOPED_TRACE("folder '" + folder + "'");
        const TreeItem item = itemOf(folder);
        ASSERT_NE(item, kNoItem);
        const search::FolderContents contents = search::listFolderContents(reader, state, item);
        for (const auto* file : files) {
            SCOPED_TRACE(file->path);
            const results::FileRow* row = nullptr;
            for (const auto& r : contents.rows)
                if (!r.isFolder() && r[results::col::Name] == file->name()) row = &r;
            ASSERT_TRUE(row) << "not listed";
            EXPECT_EQ((*row)[results::col::Size], std::to_string(file->size));
            EXPECT_EQ(row->deleted, file->deleted);
        }
    }
}

TEST_P(ExfatDamagedBoot, SavedFilesEqualTheOriginals) {
    const save::SaveVolume saveVolume = save::saveVolumeFor(reader, state.target);
    std::map<std::string, results::EntryRecord> byName;
    for (const auto& r : state.records.entries.records()) byName[r.name] = r;
    int checked = 0;
    for (const auto& e : volume.entries) {
        if (e.folder || e.overwritten) continue;
        SCOPED_TRACE(e.path);
        const auto it = byName.find(e.name());
        ASSERT_NE(it, byName.end());
        const results::EntryRecord& r = it->second;
        const std::string out = dir.file("saved" + std::to_string(checked++));
        save::SaveSession session;
        save::FixedPrompts prompts;
        EXPECT_EQ(save::writeEntryFile(session, prompts, *saveVolume, out, results::fileEntryOf(r)),
                  save::WriteOutcome::Written);
        const std::string sha =
            salvage::test::runCommand("sha256sum " + salvage::test::shellQuote(out)).out.substr(0, 64);
        const bool fragmented = e.path == "/fragmented.bin";
        if (fragmented && !GetParam().fatSurvives)
            EXPECT_NE(sha, e.sha256) << "read as one stretch without a FAT";
        else
            EXPECT_EQ(sha, e.sha256);
    }
    EXPECT_GT(checked, 10);
}

INSTANTIATE_TEST_SUITE_P(Accidents, ExfatDamagedBoot,
                         ::testing::Values(Damage{"BootSector", 1, false, true},
                                           Damage{"BothBootRegions", 24, true, true},
                                           Damage{"First2MiB", 4096, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace salvage::fs::exfat
