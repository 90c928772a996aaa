// computePartitionParameters and estimateFatParameters on volumes made by the
// real mkfs tools. Expected values come from the tools' own dumps (minfo,
// dump.exfat, ntfsinfo), never from our decoding; damaged cases patch bytes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "fs/boot_params.h"
#include "support/test_support.h"

namespace salvage::fs {
namespace {

using test::runCommand;
using test::shellQuote;

// The number after `label` in a tool's output.
std::uint64_t field(const std::string& text, const std::string& label) {
    std::smatch m;
    const std::regex re(label + R"([^0-9]*([0-9]+))");
    if (!std::regex_search(text, m, re)) {
        ADD_FAILURE() << "no '" << label << "' in:\n" << text;
        return 0;
    }
    return std::stoull(m[1]);
}

void patch(const std::string& path, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
    int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

std::vector<std::uint8_t> le64Bytes(std::uint64_t v) {
    std::vector<std::uint8_t> out(8);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
    return out;
}

class BootParamsTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string image = dir.file("vol.img");
    platform::DeviceRegistry registry{"/nonexistent-sysfs", "/dev", false};
    storage::SectorReader reader{registry};
    ScanTarget target;
    PartitionParams working;
    bool unusable = false;

    std::string sh(const std::string& cmd) {
        const auto r = runCommand(cmd);
        EXPECT_EQ(r.exitCode, 0) << cmd << "\n" << r.err;
        return r.out + r.err;
    }
    void make(const std::string& mkfs, std::uint64_t mib) {
        sh("truncate -s " + std::to_string(mib) + "M " + shellQuote(image) + " && " + mkfs + " " + shellQuote(image) +
           " >/dev/null 2>&1");
    }
    std::string minfo() { return sh("minfo -i " + shellQuote(image) + " ::"); }
    void mmd(const std::string& folder) { sh("mmd -i " + shellQuote(image) + " ::" + folder); }

    void aim(const std::string& fs, std::uint64_t first, std::uint64_t end) {
        Error error;
        const int n = registry.attachImage(image, &error);
        ASSERT_GE(n, 0) << error;
        target.devicePath = storage::physicalDrivePath(n);
        target.fileSystem = target.originalFileSystem = fileSystemKind(fs);
        target.selectionKind = DriveItemKind::Disk;
        target.firstSector = target.partitionStart = first;
        target.endSector = target.partitionEnd = end;
    }
    bool compute() {
        ParamsJob job(reader, target, working, unusable);
        bool cleared = false;
        job.clearRecordTables = [&] { cleared = true; };
        const bool ok = computePartitionParameters(job);
        EXPECT_TRUE(cleared);
        return ok;
    }
    bool estimate() {
        ParamsJob job(reader, target, working, unusable);
        return estimateFatParameters(job);
    }
};

TEST_F(BootParamsTest, Fat16FieldsMatchTheFormatter) {
    make("mkfs.vfat -F 16 -s 4 -R 4 -r 512 --invariant", 16);
    const std::string info = minfo();
    const std::uint64_t spf = field(info, "sectors per fat:"), rsv = field(info, "reserved \\(boot\\) sectors:");
    const std::uint64_t spc = field(info, "cluster size:"), root = field(info, "root directory slots:") / 16;
    aim("FAT16", 0, 32768);
    ASSERT_TRUE(compute());
    EXPECT_EQ(target.fileSystem, FileSystemKind::Fat16);
    EXPECT_EQ(working.SPF, spf);
    EXPECT_EQ(working.SPC, spc);
    EXPECT_EQ(working.ReserveSectors, rsv);
    EXPECT_EQ(working.RootSectors, root);
    EXPECT_EQ(working.firstFAT, rsv);
    EXPECT_EQ(working.secondFAT, rsv + spf);
    EXPECT_EQ(working.RootStart, rsv + 2 * spf);
    EXPECT_EQ(working.Cluster0Start, rsv + 2 * spf + root - 2 * spc);
    EXPECT_FALSE(unusable);
}

TEST_F(BootParamsTest, Fat32FieldsMatchTheFormatterAtAnOffset) {
    // The volume lies 2048 sectors into the file, as in a partitioned disk.
    sh("truncate -s 41M " + shellQuote(image));
    sh("mkfs.vfat -F 32 -s 8 --invariant --offset 2048 " + shellQuote(image) + " 40960 >/dev/null");
    const std::string info = sh("minfo -i " + shellQuote(image + "@@1M") + " ::");
    const std::uint64_t spf = field(info, "Big fatlen="), rsv = field(info, "reserved \\(boot\\) sectors:");
    const std::uint64_t spc = field(info, "cluster size:"), rootCluster = field(info, "rootCluster=");
    aim("FAT16", 2048, 2048 + 81920);  // listed as FAT16: relabelled by the boot sector
    ASSERT_TRUE(compute());
    EXPECT_EQ(target.fileSystem, FileSystemKind::Fat32);
    EXPECT_EQ(working.SPF, spf);
    EXPECT_EQ(working.SPC, spc);
    EXPECT_EQ(working.ReserveSectors, rsv);
    EXPECT_EQ(working.RootSectors, 0u);
    EXPECT_EQ(working.RootStart, rootCluster);
    EXPECT_EQ(working.firstFAT, 2048 + rsv);
    EXPECT_EQ(working.secondFAT, 2048 + rsv + spf);
    EXPECT_EQ(working.Cluster0Start, 2048 + rsv + 2 * spf - 2 * spc);
}

TEST_F(BootParamsTest, Fat32ScanStartedAtTheBackupBootSectorMovesBack) {
    sh("truncate -s 41M " + shellQuote(image));
    sh("mkfs.vfat -F 32 -s 1 --invariant --offset 2048 " + shellQuote(image) + " 40960 >/dev/null");
    const std::string info = sh("minfo -i " + shellQuote(image + "@@1M") + " ::");
    const std::uint64_t spf = field(info, "Big fatlen="), rsv = field(info, "reserved \\(boot\\) sectors:");
    aim("FAT32", 2048 + 6, 2048 + 81920);
    ASSERT_TRUE(compute());
    EXPECT_EQ(target.firstSector, 2048u);
    EXPECT_EQ(working.firstFAT, 2048 + rsv);
    EXPECT_EQ(working.Cluster0Start, 2048 + rsv + 2 * spf - 2);
}

TEST_F(BootParamsTest, Fat16WithAnotherMediaByteFallsBackToTheSweep) {
    make("mkfs.vfat -F 16 -s 4 -R 4 -r 512 --invariant", 16);
    mmd("ONE");
    mmd("ONE/TWO");
    mmd("THREE");
    aim("FAT16", 0, 32768);
    ASSERT_TRUE(compute());
    const PartitionParams real = working;
    patch(image, std::uint64_t{real.secondFAT} * 512, {0xF0});
    working = {};
    EXPECT_FALSE(compute());
    ASSERT_TRUE(estimate());
    EXPECT_EQ(working.SPC, real.SPC);
    EXPECT_EQ(working.Cluster0Start, real.Cluster0Start);
    EXPECT_EQ(working.ReserveSectors, real.ReserveSectors);
    EXPECT_EQ(working.SPF, real.SPF);
    EXPECT_EQ(working.RootStart, real.RootStart);
}

TEST_F(BootParamsTest, Fat32WithBothBootSectorsZeroedIsSolvedFromDirectories) {
    // Enough clusters of 8 sectors for mtools to take it as FAT32 (sparse).
    make("mkfs.vfat -F 32 -s 8 --invariant", 300);
    for (const char* d : {"A", "A/B", "A/B/C", "D"}) mmd(d);
    aim("FAT32", 0, 300 * 2048);
    ASSERT_TRUE(compute());
    const PartitionParams real = working;
    patch(image, 0, std::vector<std::uint8_t>(512, 0));
    patch(image, 6 * 512, std::vector<std::uint8_t>(512, 0));
    working = {};
    EXPECT_FALSE(compute());
    EXPECT_TRUE(unusable);
    ASSERT_TRUE(estimate());
    EXPECT_EQ(working.SPC, 8u);
    EXPECT_EQ(working.Cluster0Start, real.Cluster0Start);
    EXPECT_EQ(working.SPF, real.SPF);
    EXPECT_EQ(working.firstFAT, real.firstFAT);
    EXPECT_EQ(working.RootStart, 2u);
}

TEST_F(BootParamsTest, ExfatFieldsMatchTheFormatterAndPartitionOffsetRule) {
    make("mkfs.exfat -c 4096", 16);
    const std::string dump = sh("dump.exfat " + shellQuote(image));
    const std::uint64_t fatOffset = field(dump, "FAT Offset\\(sector offset\\):");
    const std::uint64_t fatLength = field(dump, "FAT Length\\(sectors\\):");
    const std::uint64_t heap = field(dump, "Cluster Heap Offset \\(sector offset\\):");
    const std::uint64_t root = field(dump, "Root Cluster \\(cluster offset\\):");
    aim("exFAT", 0, 32768);
    ASSERT_TRUE(compute());
    EXPECT_EQ(target.firstSector, 0u);  // PartitionOffset 0
    EXPECT_EQ(working.SPC, 8u);
    EXPECT_EQ(working.SPF, fatLength);
    EXPECT_EQ(working.RootStart, root);
    EXPECT_EQ(working.Cluster0Start, heap);
    EXPECT_EQ(working.firstFAT, fatOffset);
    EXPECT_EQ(working.secondFAT, fatOffset + fatLength);
    EXPECT_EQ(working.fatByteOffset, fatOffset * 512);
    EXPECT_EQ(working.heapClusterOffset, heap / 8);
    EXPECT_EQ(working.partitionByteOffset, 0u);
    EXPECT_EQ(target.targetParams, working);

    patch(image, 64, le64Bytes(100));
    aim("exFAT", 0, 32768);
    ASSERT_TRUE(compute());
    EXPECT_EQ(target.firstSector, 100u);
    EXPECT_EQ(working.partitionByteOffset, 100u * 512);
}

TEST_F(BootParamsTest, ExfatClusterOverThirtyTwoMebibytesIsADamagedBootSector) {
    // Bytes 108 and 109 hold the sector and cluster shifts. A sector shift
    // below 9 reads as 512-byte sectors, which must not let the cluster grow
    // past 32 MiB (65536 sectors): a directory read would size its buffer
    // from it.
    struct Case {
        std::uint8_t sectorShift, clusterShift;
        std::uint32_t spc;  // 0: refused
    } cases[] = {
        {9, 16, 65536}, {4, 16, 65536}, {4, 21, 0}, {0, 25, 0}, {9, 17, 0}, {12, 14, 0}, {13, 0, 0},
    };
    make("mkfs.exfat -c 4096", 16);
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.sectorShift) + "/" + std::to_string(c.clusterShift);
        patch(image, 108, {c.sectorShift, c.clusterShift});
        aim("exFAT", 0, 32768);
        working = {};
        unusable = false;
        compute();
        EXPECT_EQ(unusable, c.spc == 0) << what;
        if (c.spc != 0) {
            EXPECT_EQ(working.SPC, c.spc) << what;
        } else {
            EXPECT_LE(working.SPC, 65536u) << what;
        }
    }
}

TEST_F(BootParamsTest, ExfatNamedTargetWithoutExfatBootSectorIsReadTheFatWay) {
    make("mkfs.vfat -F 32 -s 8 --invariant", 40);
    const std::string info = minfo();
    const std::uint64_t spf = field(info, "Big fatlen="), rsv = field(info, "reserved \\(boot\\) sectors:");
    aim("exFAT", 0, 81920);
    target.originalFileSystem = FileSystemKind::Fat32;
    EXPECT_FALSE(compute());
    EXPECT_TRUE(unusable);
    EXPECT_EQ(working.SPC, 8u);
    EXPECT_EQ(working.Cluster0Start, rsv + 2 * spf - 16);
    EXPECT_EQ(working.heapClusterOffset, working.Cluster0Start / 8);
    EXPECT_EQ(target.targetParams, working);
}

class NtfsParamsTest : public BootParamsTest {
protected:
    void SetUp() override {
        make("mkntfs -q -F -f -c 4096", 16);
        const std::string info = sh("ntfsinfo -m " + shellQuote(image));
        mftLcn = field(info, "LCN of Data Attribute for FILE_MFT:");
        mirrLcn = field(info, "LCN of Data Attribute for File_MFTMirr:");
        recordBytes = field(info, "MFT Record Size:");
        indexBytes = field(info, "Index Block Size:");
        aim("NTFS", 0, 32768);
    }
    std::uint64_t mftLcn = 0, mirrLcn = 0, recordBytes = 0, indexBytes = 0;
};

TEST_F(NtfsParamsTest, FieldsMatchTheFormatter) {
    ASSERT_TRUE(compute());
    EXPECT_EQ(working.SPC, 8u);
    EXPECT_EQ(working.Cluster0Start, 0u);
    EXPECT_EQ(working.mftStart, mftLcn * 8);
    EXPECT_EQ(working.mftMirrStart, mirrLcn * 8);
    EXPECT_EQ(working.mftSize, recordBytes / 512);  // record-size byte 0xF6
    EXPECT_EQ(working.indxSize, indexBytes / 512);
}

TEST_F(NtfsParamsTest, BackupBootSectorAtTheEndStandsIn) {
    patch(image, 0, std::vector<std::uint8_t>(512, 0));
    ASSERT_TRUE(compute());
    EXPECT_EQ(working.mftStart, mftLcn * 8);
}

TEST_F(NtfsParamsTest, RecordSizeSixteenSectorsIsRejectedInBothBootSectors) {
    patch(image, 64, {0x02});  // 2 clusters of 8 sectors
    ASSERT_TRUE(compute()) << "the backup boot sector still says 0xF6";
    patch(image, 32767 * 512 + 64, {0x02});
    working = {};
    EXPECT_FALSE(compute());
}

TEST_F(NtfsParamsTest, InvalidClusterSizeInBothStoresTheValueRead) {
    patch(image, 13, {3});
    patch(image, 32767 * 512 + 13, {5});
    EXPECT_FALSE(compute());
    EXPECT_EQ(working.SPC, 5u);
}

TEST_F(NtfsParamsTest, NoFileRecordAtEitherPlaceFails) {
    patch(image, mftLcn * 8 * 512, {'X'});
    patch(image, mirrLcn * 8 * 512, {'X'});
    EXPECT_FALSE(compute());
}

TEST_F(NtfsParamsTest, NoBootSectorCallsThePartitionSearchHookOnlyForAFirstWholeDiskScan) {
    patch(image, 0, std::vector<std::uint8_t>(512, 0));
    patch(image, 32767 * 512, std::vector<std::uint8_t>(512, 0));
    // The hook's answer (a partition found and its parameters worked out)
    // becomes the result.
    for (const auto& [whole, count, answer, expected] :
         {std::tuple{true, 0u, false, 1}, {true, 0u, true, 1}, {true, 1u, true, 0}, {false, 0u, true, 0}}) {
        ParamsJob job(reader, target, working, unusable);
        int calls = 0;
        job.wholeDiskWithoutPartitions = whole;
        job.scanCount = count;
        job.automaticPartitionSearch = [&, answer = answer] {
            ++calls;
            return answer;
        };
        EXPECT_EQ(computePartitionParameters(job), answer && expected == 1);
        EXPECT_EQ(calls, expected);
    }
}

TEST_F(BootParamsTest, CliParamsPrintsTheFallbackGeometryOfAZeroedFat32) {
    make("mkfs.vfat -F 32 -s 8 --invariant", 300);
    for (const char* d : {"A", "A/B", "D"}) mmd(d);
    aim("FAT32", 0, 300 * 2048);
    ASSERT_TRUE(compute());
    const PartitionParams real = working;
    patch(image, 0, std::vector<std::uint8_t>(512, 0));
    patch(image, 6 * 512, std::vector<std::uint8_t>(512, 0));

    const auto r = runCommand(shellQuote(test::binPath("salvage-cli")) + " --quiet params " + shellQuote(image) +
                              " --fs FAT32 --json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["targetParams"]["SPC"], 8);
    EXPECT_EQ(doc["targetParams"]["Cluster0Start"], real.Cluster0Start);
    EXPECT_EQ(doc["targetParams"]["fileSystem"], "FAT32");
    EXPECT_EQ(doc["estimated"], true);

    // Without --fs the zeroed boot sector names no file system.
    const auto bad = runCommand(shellQuote(test::binPath("salvage-cli")) + " params " + shellQuote(image));
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("--fs"), std::string::npos);
}

TEST(ParamsCli, RangeAndUsageErrors) {
    const std::string cli = shellQuote(test::binPath("salvage-cli"));
    const std::string img = shellQuote(test::fixturePath("fat32.img"));
    auto r = runCommand(cli + " params " + img + " --start 2048 --end 81920 --json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["target"]["firstSector"], 2048);
    EXPECT_EQ(doc["target"]["fileSystem"], "FAT32");
    EXPECT_EQ(doc["workingParams"], [&] {
        auto tp = doc["targetParams"];
        tp.erase("fileSystem");
        return tp;
    }());
    // Every value out of range is refused with one line naming it, exit 2.
    struct Bad {
        const char* args;
        const char* says;
    } bad[] = {
        {"params @ --start 500 --end 400", "--end: the range 500 to 400 is empty"},
        {"params @ --fs FAT12", "--fs"},
        {"params @ --start -5", "--start: -5 is negative"},
        {"params @ --end 99999999", "--end: 99999999 lies beyond the end of"},
        {"params @ --start 99999999", "--start: 99999999 lies beyond the end of"},
        {"params @ -p 0", "--partition"},
        {"read @ --sector 99999999", "--sector: 99999999 lies beyond the end of"},
        {"read @ --sector 0 --count 99999999", "--count: 99999999 sectors from sector 0 go past the end of"},
        {"ls @ -p 1 --cluster 999999", "--cluster: cluster 999999 is no folder of this FAT32 volume"},
        {"ls @ -p 1 --folder 5", "lists exFAT and NTFS folders; this volume is FAT32"},
    };
    for (const Bad& b : bad) {
        std::string args = b.args;
        args.replace(args.find('@'), 1, img);
        SCOPED_TRACE(args);
        const auto got = runCommand(cli + " " + args);
        EXPECT_NE(got.err.find(b.says), std::string::npos) << got.err;
        if (std::string(b.says).starts_with("--")) EXPECT_EQ(got.exitCode, 2);
        else EXPECT_EQ(got.exitCode, 1);
    }
}

}  // namespace
}  // namespace salvage::fs
