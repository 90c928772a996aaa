// salvage-cli --volume: a logical drive of a disk, as `drives` lists it. The
// partition-table fixture is attached read-only as a loop device with its
// partitions (needs root and losetup), and each of its logical drives must
// give what the same partition of the image gives: the same folder tree and
// listing, byte-identical saved files, and a scanning log that loads again;
// read on its disk (the default) or through its own device. The refusals of
// --volume need no loop device.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "storage/disk_image_builder.h"
#include "support/test_support.h"

namespace salvage {
namespace {

namespace fsys = std::filesystem;
using Json = nlohmann::json;
using test::runCommand;
using test::shellQuote;

constexpr const char* kImage = "mbr_primaries.img";

std::string cli() { return shellQuote(test::binPath("salvage-cli")) + " --quiet"; }
std::string image() { return shellQuote(test::fixturePath(kImage)); }

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// A disk image attached read-only as a loop device with its partitions
// (`losetup -P -r`), detached again when the object goes, whatever the test
// did meanwhile.
class LoopDisk {
public:
    explicit LoopDisk(const std::string& imagePath) {
        if (::geteuid() != 0) {
            whyNot_ = "attaching a loop device needs root";
            return;
        }
        if (runCommand("command -v losetup").exitCode != 0) {
            whyNot_ = "losetup is not installed";
            return;
        }
        if (!fsys::exists("/dev/loop-control")) {
            whyNot_ = "this machine offers no loop devices (/dev/loop-control is missing)";
            return;
        }
        const auto attached = runCommand("losetup -f --show -P -r " + shellQuote(imagePath));
        device_ = trimmed(attached.out);
        if (attached.exitCode != 0 || device_.rfind("/dev/loop", 0) != 0) {
            whyNot_ = "losetup -P -r could not attach the image: " + trimmed(attached.err);
            device_.clear();
            return;
        }
        name_ = device_.substr(5);
        // The kernel announces the partitions a moment after attaching. A
        // kernel that does not read the table itself is told the partitions
        // by partx (which only reads the device).
        if (!waitForPartitions(std::chrono::seconds(1))) {
            partxAdded_ = runCommand("partx -a " + shellQuote(device_)).exitCode == 0;
            if (!waitForPartitions(std::chrono::seconds(10)))
                whyNot_ = "the partitions of " + device_ + " did not appear (losetup -P, partx -a)";
        }
    }
    ~LoopDisk() {
        if (device_.empty()) return;
        if (partxAdded_) runCommand("partx -d " + shellQuote(device_));
        runCommand("losetup -d " + shellQuote(device_));
    }
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;

    const std::string& whyNot() const { return whyNot_; }
    const std::string& device() const { return device_; }                        // "/dev/loop3"
    std::string volume(int n) const { return name_ + "p" + std::to_string(n); }  // "loop3p2"

private:
    bool waitForPartitions(std::chrono::seconds limit) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!partitionsReady()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    bool partitionsReady() const {
        for (int n : {1, 2})
            if (!fsys::exists("/dev/" + volume(n)) || !fsys::exists("/sys/block/" + name_ + "/" + volume(n) + "/start"))
                return false;
        return true;
    }

    std::string device_;
    std::string name_;
    std::string whyNot_;
    bool partxAdded_ = false;
};

// The image's first two partitions: FAT16 [2048, 18432), FAT32 [18432, 88064).
struct VolumeCase {
    int partition;
    std::uint64_t start, end;
    std::string fileSystem;
    std::string file;  // the one file on it
};
const std::vector<VolumeCase> kVolumes = {
    {1, 2048, 18432, "FAT16", "Root/VOLUME0.TXT"},
    {2, 18432, 88064, "FAT32", "Root/VOLUME1.TXT"},
};

// How a logical drive is read: on its disk (the default) or through its own
// device from sector 0.
struct ScanWay {
    std::string option;
    bool onDisk;
};
const std::vector<ScanWay> kWays = {{"", true}, {"--volume-scan logical", false}};

class VolumeCli : public ::testing::Test {
protected:
    void SetUp() override {
        loop_ = std::make_unique<LoopDisk>(test::fixturePath(kImage));
        if (!loop_->whyNot().empty()) GTEST_SKIP() << loop_->whyNot();
    }

    // Runs `command` (basic, ls, ...) on a logical drive of the loop disk,
    // with `rest` after the selection.
    test::CommandResult onVolume(const std::string& command, const VolumeCase& v, const ScanWay& way,
                                 const std::string& rest = "") const {
        return runCommand(cli() + " --all-disks " + command + " " + shellQuote(loop_->device()) + " --volume " +
                          loop_->volume(v.partition) + (way.option.empty() ? "" : " " + way.option) +
                          (rest.empty() ? "" : " " + rest));
    }
    // ... and on the same partition of the image.
    static test::CommandResult onImage(const std::string& command, const VolumeCase& v, const std::string& rest = "") {
        return runCommand(cli() + " " + command + " " + image() + " -p " + std::to_string(v.partition) +
                          (rest.empty() ? "" : " " + rest));
    }

    test::TempDir dir;
    std::unique_ptr<LoopDisk> loop_;
};

// "KVR_Miscellaneous" is dated when the scan makes it.
constexpr const char* kMiscellaneous = "KVR_Miscellaneous";

void undateMiscellaneous(Json& node) {
    if (node.value("text", "") == kMiscellaneous) node["date"] = node["time"] = nullptr;
    for (auto& child : node["children"]) undateMiscellaneous(child);
}

// What a Basic Search found, without the target (which names the device).
Json basicResults(const test::CommandResult& r) {
    const Json doc = Json::parse(r.out);
    Json tree = doc["tree"];
    undateMiscellaneous(tree);
    return Json{{"tree", tree},
                {"completion", doc["completion"]},
                {"folderEntryCount", doc["folderEntryCount"]},
                {"fileEntryCount", doc["fileEntryCount"]}};
}

// The visible columns of an ls listing.
Json listedRows(const test::CommandResult& r) {
    Json rows = Json::array();
    // The parsed document must outlive the loop over its rows.
    const Json listing = Json::parse(r.out);
    for (const auto& row : listing["rows"]) {
        const bool dated = row["Name"] != kMiscellaneous;
        rows.push_back(Json{{"Name", row["Name"]},
                            {"Type", row["Type"]},
                            {"Size", row["Size"]},
                            {"Date", dated ? row["Date"] : Json()},
                            {"Time", dated ? row["Time"] : Json()},
                            {"deleted", row["deleted"]}});
    }
    return rows;
}

TEST_F(VolumeCli, DrivesListsThePartitionsAsLogicalDrivesOfTheLoopDisk) {
    const auto r = runCommand(cli() + " --all-disks drives --json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json doc = Json::parse(r.out);
    int disk = -1;
    for (const auto& d : doc["disks"])
        if (d.value("backingPath", "") == loop_->device()) disk = d["number"];
    ASSERT_GE(disk, 0) << loop_->device() << " is not among the disks";
    for (const auto& v : kVolumes) {
        const Json* found = nullptr;
        for (const auto& j : doc["volumes"])
            if (j["id"] == loop_->volume(v.partition)) found = &j;
        ASSERT_NE(found, nullptr) << loop_->volume(v.partition);
        EXPECT_EQ((*found)["diskNumber"], disk);
        EXPECT_EQ((*found)["volumeStart"], v.start);
        EXPECT_EQ((*found)["volumeEnd"], v.end);
        EXPECT_EQ((*found)["totalSectors"], v.end - v.start);
        EXPECT_EQ((*found)["fileSystem"], v.fileSystem);
    }
}

TEST_F(VolumeCli, ScanTargetIsTheVolumesAreaOnItsDiskOrItsOwnDevice) {
    for (const auto& v : kVolumes)
        for (const auto& way : kWays) {
            const std::string what = loop_->volume(v.partition) + " " + way.option;
            const auto r = onVolume("params", v, way, "--json");
            ASSERT_EQ(r.exitCode, 0) << what << ": " << r.err;
            const Json t = Json::parse(r.out)["target"];
            const std::uint64_t first = way.onDisk ? v.start : 0, end = way.onDisk ? v.end : v.end - v.start;
            EXPECT_EQ(t["firstSector"], first) << what;
            EXPECT_EQ(t["endSector"], end) << what;
            EXPECT_EQ(t["partitionStart"], first) << what;
            EXPECT_EQ(t["partitionEnd"], end) << what;
            // Never read past the volume's own end.
            EXPECT_EQ(t["byteLimit"], end * 512) << what;
            EXPECT_EQ(t["selectionKind"], way.onDisk ? "part" : "Logical") << what;
            EXPECT_EQ(t["fileSystem"], v.fileSystem) << what;

            // The parameters are those of the image's partition, moved by
            // the volume's start when read through its own device.
            const auto p = onImage("params", v, "--json");
            ASSERT_EQ(p.exitCode, 0) << p.err;
            const Json mine = Json::parse(r.out)["workingParams"], theirs = Json::parse(p.out)["workingParams"];
            EXPECT_EQ(mine["SPC"], theirs["SPC"]) << what;
            EXPECT_EQ(mine["Cluster0Start"].get<std::uint64_t>() + (way.onDisk ? 0 : v.start),
                      theirs["Cluster0Start"].get<std::uint64_t>())
                << what;
        }
}

TEST_F(VolumeCli, BasicLsSaveAndCatGiveWhatThePartitionOfTheImageGives) {
    for (const auto& v : kVolumes) {
        const auto basicImage = onImage("basic", v, "--json");
        ASSERT_EQ(basicImage.exitCode, 0) << basicImage.err;
        const auto lsImage = onImage("ls", v, "Root --json");
        ASSERT_EQ(lsImage.exitCode, 0) << lsImage.err;
        const std::string imageDest = dir.file("image" + std::to_string(v.partition));
        const auto saveImage = onImage("save", v, "--dest " + shellQuote(imageDest));
        ASSERT_EQ(saveImage.exitCode, 0) << saveImage.err;
        const auto imageFiles = test::hashesBelow(imageDest);
        ASSERT_FALSE(imageFiles.empty());
        const auto catImage = onImage("cat", v, v.file);
        ASSERT_EQ(catImage.exitCode, 0) << catImage.err;
        ASSERT_FALSE(catImage.out.empty());

        for (const auto& way : kWays) {
            const std::string what = loop_->volume(v.partition) + " " + way.option;
            const auto basic = onVolume("basic", v, way, "--json");
            ASSERT_EQ(basic.exitCode, 0) << what << ": " << basic.err;
            EXPECT_EQ(basicResults(basic), basicResults(basicImage)) << what;

            const auto ls = onVolume("ls", v, way, "Root --json");
            ASSERT_EQ(ls.exitCode, 0) << what << ": " << ls.err;
            EXPECT_EQ(listedRows(ls), listedRows(lsImage)) << what;

            const std::string dest = dir.file("volume" + std::to_string(v.partition) + (way.onDisk ? "d" : "l"));
            const auto save = onVolume("save", v, way, "--dest " + shellQuote(dest));
            ASSERT_EQ(save.exitCode, 0) << what << ": " << save.err;
            EXPECT_EQ(test::hashesBelow(dest), imageFiles) << what;

            const auto cat = onVolume("cat", v, way, v.file);
            ASSERT_EQ(cat.exitCode, 0) << what << ": " << cat.err;
            EXPECT_TRUE(cat.out == catImage.out) << what;
        }
    }
}

TEST_F(VolumeCli, BasicLogOfALogicalDriveLoadsForLsAndSave) {
    const VolumeCase& v = kVolumes[1];
    const auto lsImage = onImage("ls", v, "Root --json");
    ASSERT_EQ(lsImage.exitCode, 0) << lsImage.err;
    const std::string imageDest = dir.file("image");
    ASSERT_EQ(onImage("save", v, "--dest " + shellQuote(imageDest)).exitCode, 0);

    for (const auto& way : kWays) {
        const std::string what = loop_->volume(v.partition) + " " + way.option;
        const std::string log = dir.file(way.onDisk ? "disk.kvl" : "volume.kvl");
        const auto basic = onVolume("basic", v, way, "--log " + shellQuote(log));
        ASSERT_EQ(basic.exitCode, 0) << what << ": " << basic.err;

        // On its disk the log names the disk; through its own device, the
        // volume's device and its end.
        const auto info = runCommand(cli() + " log info " + shellQuote(log) + " --json");
        ASSERT_EQ(info.exitCode, 0) << info.err;
        const std::string drive = Json::parse(info.out)["drive"].dump();
        if (way.onDisk)
            EXPECT_EQ(drive.find("/dev/" + loop_->volume(v.partition)), std::string::npos) << drive;
        else
            EXPECT_NE(drive.find("/dev/" + loop_->volume(v.partition)), std::string::npos) << drive;

        const auto ls = runCommand(cli() + " --all-disks ls --log " + shellQuote(log) + " Root --json");
        ASSERT_EQ(ls.exitCode, 0) << what << ": " << ls.err;
        EXPECT_EQ(listedRows(ls), listedRows(lsImage)) << what;

        const std::string dest = dir.file(way.onDisk ? "fromDiskLog" : "fromVolumeLog");
        const auto save =
            runCommand(cli() + " --all-disks save --log " + shellQuote(log) + " --dest " + shellQuote(dest));
        ASSERT_EQ(save.exitCode, 0) << what << ": " << save.err;
        EXPECT_EQ(test::hashesBelow(dest), test::hashesBelow(imageDest)) << what;
    }
}

TEST_F(VolumeCli, VolumeOfAnotherDiskOrOfAnUnlistedDiskIsRefused) {
    // The image is a disk of its own: the loop disk's volume is not on it.
    auto r = runCommand(cli() + " --all-disks params " + image() + " --volume " + loop_->volume(2));
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.err.find(loop_->volume(2)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(loop_->device()), std::string::npos) << r.err;

    // Without --all-disks the loop disk, an internal disk, is not listed.
    r = runCommand(cli() + " params " + shellQuote(loop_->device()) + " --volume " + loop_->volume(2));
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.err.find(loop_->volume(2)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("salvage-cli drives"), std::string::npos) << r.err;
}

// A table with an LDM entry makes the disk dynamic: how its volume is read
// is then the user's choice, never taken silently.
TEST(VolumeCliDynamic, VolumeOfADynamicDiskIsReadAsVolumeScanSays) {
    test::TempDir dir;
    const std::string disk = dir.file("dynamic.img");
    test::makeSparseImage(disk, 65536);
    test::sfdisk(disk, "label: dos\nstart=2048, size=16384, type=6\nstart=18432, size=16384, type=42\n");
    const auto made =
        runCommand("mkfs.vfat --invariant -n DYNAMIC --offset 2048 -h 2048 " + shellQuote(disk) + " 8192");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    LoopDisk loop(disk);
    if (!loop.whyNot().empty()) GTEST_SKIP() << loop.whyNot();
    const std::string params =
        cli() + " --all-disks params " + shellQuote(loop.device()) + " --volume " + loop.volume(1);

    auto r = runCommand(params);
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.err.find("dynamic disk"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--volume-scan"), std::string::npos) << r.err;

    for (const auto& [way, first] : {std::pair<std::string, std::uint64_t>{"physical", 2048}, {"logical", 0}}) {
        r = runCommand(params + " --volume-scan " + way + " --json");
        ASSERT_EQ(r.exitCode, 0) << way << ": " << r.err;
        const Json t = Json::parse(r.out)["target"];
        EXPECT_EQ(t["firstSector"], first) << way;
        EXPECT_EQ(t["endSector"], first + 16384) << way;
        EXPECT_EQ(t["fileSystem"], "FAT16") << way;
    }
}

// No loop device needed: the id is checked against the listing, the
// selections exclude one another.
TEST(VolumeCliOptions, UnlistedIdsAndMixedSelectionsAreRefused) {
    auto r = runCommand(cli() + " --all-disks basic " + image() + " --volume nosuchvolume9");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("nosuchvolume9"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("salvage-cli drives"), std::string::npos) << r.err;

    for (const std::string& usage :
         {std::string("--volume sdb1 -p 1"), std::string("--volume sdb1 --start 0"),
          std::string("--volume-scan logical"), std::string("--volume sdb1 --volume-scan sideways")}) {
        r = runCommand(cli() + " params " + image() + " " + usage);
        EXPECT_EQ(r.exitCode, 2) << usage << ": " << r.err;
    }
}

}  // namespace
}  // namespace salvage
