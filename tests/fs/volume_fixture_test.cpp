// Where each volume says a file's data lies, on the fixture images, against
// the facts of their manifests: live FAT files along their chains (a
// fragmented one too) and deleted ones contiguous from their first cluster;
// exFAT files along the chain or contiguous (NoFatChain), a deleted
// fragmented file along the chain it left while its clusters are free; NTFS
// files resident in their record or along their runs, deleted ones too.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "fs/boot_params.h"
#include "fs/ntfs/mft_run_list.h"
#include "fs/volume.h"
#include "storage/sector_reader.h"
#include "support/manifest.h"
#include "support/test_support.h"

namespace salvage::fs {
namespace {

constexpr auto manifest = &test::manifestJson;

// The sectors of inclusive cluster ranges, `clusterSector(c)` giving the
// first sector of cluster c.
template <typename ClusterSector>
FileData runsData(const nlohmann::json& runs, std::uint32_t spc, ClusterSector clusterSector) {
    FileData data;
    for (const auto& run : runs) {
        const std::uint64_t first = run[0], last = run[1];
        appendExtent(data.extents, {clusterSector(first), (last - first + 1) * spc, false});
    }
    return data;
}

class VolumeFileData : public ::testing::TestWithParam<std::string> {};

TEST_P(VolumeFileData, DataOfEveryFileIsWhereTheManifestSays) {
    const auto m = manifest(GetParam());
    const auto& vol = m["volumes"][0];
    platform::DeviceRegistry registry{"/nonexistent-sysfs", "/dev", false};
    storage::SectorReader reader{registry};
    Error error;
    const int disk = registry.attachImage(test::fixturePath(GetParam() + ".img"), &error);
    ASSERT_GE(disk, 0) << error;

    ScanTarget target;
    const std::string fileSystem = vol["fileSystem"];
    target.fileSystem = fileSystemKind(fileSystem);
    target.devicePath = storage::physicalDrivePath(disk);
    target.firstSector = vol["startSector"];
    target.endSector = target.firstSector + vol["sectorCount"].get<std::uint64_t>();
    target.partitionStart = target.firstSector;
    target.partitionEnd = target.endSector;
    target.byteLimit = target.endSector * 512;
    PartitionParams working;
    bool unusable = false;
    ParamsJob job(reader, target, working, unusable);
    job.shared = false;
    ASSERT_TRUE(computePartitionParameters(job));
    target.targetParams = working;
    const VolumeReader device{reader.openDevice(target.devicePath)};
    const auto volume = openTargetVolume(device, target);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->kind(), fileSystemKind(fileSystem));

    const PartitionParams& p = target.targetParams;  // what the volume was opened with
    const std::uint64_t heap = volume->setup().volumeStart + p.Cluster0Start;  // exFAT cluster 2
    ntfs::MftRunList mft;
    if (volume->kind() == FileSystemKind::Ntfs) {
        ASSERT_TRUE(ntfs::buildMftRunList(device, p.Cluster0Start, p.mftStart, p.SPC, mft));
    }

    int checked = 0;
    for (const auto& e : vol["entries"]) {
        if (e["type"] != "file" || e.value("overwritten", false)) continue;
        const std::string path = e["path"];
        results::FileEntry entry;
        entry.name = path;
        entry.size = e["size"];
        entry.deleted = e["deleted"];
        FileData expected;
        switch (volume->kind()) {
            case FileSystemKind::Fat16:
            case FileSystemKind::Fat32: {
                entry.firstCluster = e["firstCluster"];
                auto sectorOf = [&](std::uint64_t c) { return p.Cluster0Start + c * p.SPC; };
                expected = entry.deleted ? contiguousData(sectorOf(entry.firstCluster), entry.size)
                                         : runsData(e["clusterRuns"], p.SPC, sectorOf);
                break;
            }
            case FileSystemKind::Exfat: {
                const std::uint64_t first = e["firstCluster"];
                auto sectorOf = [&](std::uint64_t c) { return heap + (c - 2) * p.SPC; };
                entry.sector = first >= 2 ? sectorOf(first) : 0;
                entry.noFatChain = e["contiguous"];
                // A chain is followed for a file of more than one cluster; the
                // images keep the chains of deleted fragmented files only.
                const bool chain =
                    !entry.noFatChain && entry.size > p.SPC * 512ull && (!entry.deleted || e["clusterRuns"].size() > 1);
                expected =
                    chain ? runsData(e["clusterRuns"], p.SPC, sectorOf) : contiguousData(entry.sector, entry.size);
                break;
            }
            case FileSystemKind::Ntfs: {
                entry.sector = mft.mftRecordSector(e["mftRecord"].get<std::uint64_t>());
                if (!e["resident"]) {
                    for (const auto& run : e["dataRuns"]) {
                        const std::uint64_t lcn = run[1], length = run[2];
                        appendExtent(expected.extents, {p.Cluster0Start + lcn * p.SPC, length * p.SPC, false});
                    }
                }
                break;
            }
            case FileSystemKind::Unknown:
                FAIL();
        }
        const auto data = volume->fileData(entry);
        ASSERT_TRUE(data) << path;
        if (e.value("resident", false)) {
            EXPECT_TRUE(data->resident) << path;
            EXPECT_EQ(data->residentBytes.size(), entry.size) << path;
        } else {
            EXPECT_EQ(data->extents, expected.extents) << path;
        }
        ++checked;
    }
    EXPECT_GE(checked, 6);  // the stick images hold few files
}

INSTANTIATE_TEST_SUITE_P(Images, VolumeFileData,
                         ::testing::Values("fat16", "fat32", "exfat", "exfat_stick", "ntfs", "ntfs_stick"));

}  // namespace
}  // namespace salvage::fs
