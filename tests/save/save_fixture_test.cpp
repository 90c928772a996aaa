// Round trips on the fixture images made by the real tools: every live file,
// and every deleted file whose clusters were not reused, written by the file
// writers from the facts in the image's manifest (first cluster, MFT record)
// must equal the original bytes (sha256 of the manifest). Covers a
// fragmented live FAT file through its chain, deleted FAT files read
// contiguously, NTFS resident and non-resident files and a fragmented NTFS
// file through its runs.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "fs/boot_params.h"
#include "fs/ntfs/mft_run_list.h"
#include "save/file_writers.h"
#include "storage/sector_reader.h"
#include "support/manifest.h"
#include "support/test_support.h"

namespace salvage::save {
namespace {

std::string sha256Of(const std::string& path) {
    const auto result = test::runCommand("sha256sum " + test::shellQuote(path));
    return result.out.substr(0, 64);
}

constexpr auto manifest = &test::manifestJson;

class SaveRoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(SaveRoundTrip, EveryRecoverableFileIsByteIdentical) {
    const std::string name = GetParam();
    const auto m = manifest(name);
    const auto& vol = m["volumes"][0];
    platform::DeviceRegistry registry{"/nonexistent-sysfs", "/dev", false};
    storage::SectorReader reader{registry};
    Error error;
    const int disk = registry.attachImage(test::fixturePath(name + ".img"), &error);
    ASSERT_GE(disk, 0) << error;

    fs::ScanTarget target;
    target.fileSystem = fileSystemKind(vol["fileSystem"].get<std::string>());
    target.devicePath = storage::physicalDrivePath(disk);
    target.firstSector = vol["startSector"];
    target.endSector = target.firstSector + vol["sectorCount"].get<std::uint64_t>();
    target.partitionStart = target.firstSector;
    target.partitionEnd = target.endSector;
    target.byteLimit = target.endSector * 512;
    fs::PartitionParams working;
    bool unusable = false;
    fs::ParamsJob job(reader, target, working, unusable);
    job.shared = false;
    ASSERT_TRUE(fs::computePartitionParameters(job));
    target.targetParams = working;
    const SaveVolume volume = saveVolumeFor(reader, target);

    fs::ntfs::MftRunList mft;
    if (target.fileSystem == FileSystemKind::Ntfs) {
        ASSERT_TRUE(fs::ntfs::buildMftRunList(fs::VolumeReader{reader.openDevice(target.devicePath)},
                                              working.Cluster0Start, working.mftStart, working.SPC, mft));
    }

    test::TempDir dest;
    int checked = 0;
    for (const auto& entry : vol["entries"]) {
        if (entry["type"] != "file" || entry.value("overwritten", false)) continue;
        const std::string path = entry["path"];
        const std::uint64_t size = entry["size"];
        const std::string out = dest.file(std::to_string(checked));
        SaveSession session;
        FixedPrompts prompts;
        WriteOutcome outcome;
        results::FileEntry file;
        file.name = path;
        file.size = size;
        if (target.fileSystem == FileSystemKind::Ntfs) {
            file.sector = mft.mftRecordSector(entry["mftRecord"].get<std::uint64_t>());
        } else {
            file.firstCluster = entry["firstCluster"];
        }
        outcome = writeEntryFile(session, prompts, *volume, out, file);
        EXPECT_EQ(outcome, WriteOutcome::Written) << path;
        EXPECT_EQ(sha256Of(out), entry["sha256"].get<std::string>()) << path;
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

INSTANTIATE_TEST_SUITE_P(Images, SaveRoundTrip, ::testing::Values("fat16", "fat32", "ntfs"));

}  // namespace
}  // namespace salvage::save
