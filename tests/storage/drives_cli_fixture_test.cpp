// salvage-cli drives and -p on the partition-table fixtures made by sfdisk and
// sgdisk: every partition with its file system, start and end.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <tuple>
#include <vector>

#include "support/test_support.h"

namespace salvage::test {
namespace {

using Json = nlohmann::json;
using Row = std::tuple<std::string, std::uint64_t, std::uint64_t>;

Json drivesJson(const std::string& image) {
    auto r = runCommand(shellQuote(binPath("salvage-cli")) + " --image " + shellQuote(fixturePath(image)) +
                        " drives --json");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return Json::parse(r.out);
}

// The disk the image was attached as (images follow the machine's disks).
const Json* imageDisk(const Json& doc, const std::string& image) {
    for (const auto& d : doc["disks"])
        if (d.value("backingPath", "") == fixturePath(image)) return &d;
    return nullptr;
}

std::vector<Row> partitionRows(const Json& disk) {
    std::vector<Row> out;
    for (const auto& p : disk["partitions"])
        out.emplace_back(p["fileSystem"].get<std::string>(), p["startSector"].get<std::uint64_t>(),
                         p["endSector"].get<std::uint64_t>());
    return out;
}

TEST(DrivesCli, ListsThePartitionsOfEachTableKind) {
    struct Case {
        std::string image;
        std::vector<Row> partitions;
    };
    const std::vector<Case> cases = {
        // Primaries; the NTFS entry starts 18,432 sectors before the disk's end and ends the listing.
        {"mbr_primaries.img", {{"FAT16", 2048, 18432}, {"FAT32", 18432, 88064}}},
        // A primary, then three logical partitions from their own boot records.
        {"mbr_extended.img",
         {{"FAT16", 2048, 18432}, {"FAT16", 20480, 36864}, {"FAT32", 38912, 108544}, {"FAT16", 110592, 126976}}},
        // The reserved partition is skipped; the end is the inclusive last sector.
        {"gpt.img", {{"NTFS", 4096, 20479}}},
        // The second entry lies fewer than 24,576 sectors before the end: only the first is listed.
        {"mbr_tail.img", {{"FAT16", 2048, 18432}}},
    };
    for (const auto& c : cases) {
        const Json doc = drivesJson(c.image);
        const Json* disk = imageDisk(doc, c.image);
        ASSERT_NE(disk, nullptr) << c.image;
        EXPECT_EQ(partitionRows(*disk), c.partitions) << c.image;
        EXPECT_EQ((*disk)["kindText"], "Disk Image File");
        EXPECT_EQ((*disk)["partitions"][0]["itemText"], "Partition - 1 ( " + std::get<0>(c.partitions[0]) + " )");
        for (const auto& u : doc["unpartitioned"]) EXPECT_NE(u, (*disk)["number"]) << c.image;
    }
}

TEST(DrivesCli, FatPartitionsCarryTheirParameters) {
    const Json doc = drivesJson("mbr_extended.img");
    const Json* disk = imageDisk(doc, "mbr_extended.img");
    ASSERT_NE(disk, nullptr);
    for (const auto& p : (*disk)["partitions"]) {
        EXPECT_GT(p["params"]["SPC"].get<int>(), 0) << p["itemText"];
        EXPECT_GT(p["params"]["Cluster0Start"].get<std::uint64_t>(), p["startSector"].get<std::uint64_t>());
    }
}

TEST(DrivesCli, SuperfloppyIsAmongTheUnpartitionedDisks) {
    const Json doc = drivesJson("fat16.img");
    const Json* disk = imageDisk(doc, "fat16.img");
    ASSERT_NE(disk, nullptr);
    EXPECT_TRUE((*disk)["partitions"].empty());
    bool found = false;
    for (const auto& u : doc["unpartitioned"]) found = found || u == (*disk)["number"];
    EXPECT_TRUE(found);
    EXPECT_TRUE(doc["volumes"].is_array());
}

TEST(DrivesCli, PartitionOptionSelectsTheListedPartition) {
    const std::string cli = shellQuote(binPath("salvage-cli"));
    auto r = runCommand(cli + " params " + shellQuote(fixturePath("mbr_extended.img")) + " -p 3 --json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json target = Json::parse(r.out)["target"];
    EXPECT_EQ(target["fileSystem"], "FAT32");
    EXPECT_EQ(target["firstSector"], 38912);
    EXPECT_EQ(target["endSector"], 108544);
    EXPECT_EQ(target["partitionNumber"], 3);

    r = runCommand(cli + " params " + shellQuote(fixturePath("mbr_extended.img")) + " -p 5");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("there is no partition 5"), std::string::npos) << r.err;

    r = runCommand(cli + " params " + shellQuote(fixturePath("fat16.img")) + " -p 1");
    EXPECT_EQ(r.exitCode, 1);
}

}  // namespace
}  // namespace salvage::test
