// Deep Search of FAT on images the real tools made and then damaged: a
// FAT32 quick-formatted over an older tree, FAT16 and FAT32 volumes whose
// boot sectors and FATs are gone, and two FAT volumes on a disk whose
// partition table was wiped. What the old directories still describe comes
// back, each file read through its own file system, byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "support/manifest.h"
#include "support/test_support.h"
#include "support/whole_save.h"

namespace salvage {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;
using test::runCommand;
using test::shellQuote;

std::string cli() { return shellQuote(test::binPath("salvage-cli")); }

constexpr auto manifest = &test::manifestJson;

using test::hashesBelow;

std::vector<std::string> parts(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream in(path);
    std::string part;
    while (std::getline(in, part, '/'))
        if (!part.empty()) out.push_back(part);
    return out;
}

// A saved file stands for a manifest file when its contents are the same and
// the folders below the top one have the same names (the top folder of a
// tree whose root directory is gone is named "DIR" and a number); a deleted
// 8.3 name has lost its first letter. A file of a root cluster found only
// as an orphan directory sector lies in a "DIR" folder of its own.
bool savedAs(const std::map<std::string, std::string>& saved, const json& e) {
    const auto want = parts(e["path"].get<std::string>());
    for (const auto& [path, hash] : saved) {
        if (hash != e["sha256"]) continue;
        auto got = parts(path);
        if (want.size() == 1 && got.size() == 2 && got[0].starts_with("DIR")) got.erase(got.begin());
        // A folder whose own record is lost is a numbered folder under
        // "KVR_Miscellaneous".
        if (got.size() == want.size() + 1 && got[0] == "KVR_Miscellaneous" && got[1].starts_with("DIR"))
            got.erase(got.begin());
        if (got.size() != want.size()) continue;
        bool same = true;
        for (std::size_t i = want.size() > 1 ? 1 : 0; i < want.size() && same; ++i) {
            const bool lastLetters = got[i].size() == want[i].size() && got[i].substr(1) == want[i].substr(1);
            same = got[i] == want[i] || (i + 1 == want.size() && e["deleted"].get<bool>() && lastLetters);
        }
        if (same) return true;
    }
    return false;
}

bool singleRun(const json& e) { return !e.contains("clusterRuns") || e["clusterRuns"].size() <= 1; }

test::CommandResult saveDeep(const std::string& source, const std::string& fs, const std::string& dest,
                             const std::string& extra = "") {
    return runCommand(cli() + " --quiet save " + source + " --deep --fs " + fs + " --dest " + shellQuote(dest) + extra);
}

// Every folder of a JSON tree with the Cluster0Start of its file system.
void collectFolders(const json& node, const std::string& path, std::vector<std::pair<std::string, json>>& out) {
    for (const auto& child : node.value("children", json::array())) {
        const std::string p = path + "/" + child["text"].get<std::string>();
        out.emplace_back(p, child);
        collectFolders(child, p, out);
    }
}

TEST(DeepSearchReformatted, OldFilesComeBackByteForByteUnderTheirOldFolders) {
    const json m = manifest("deep_fat32_reformat");
    const json& volume = m["volumes"][0];
    test::TempDir dir;
    const std::string image = shellQuote(test::fixturePath("deep_fat32_reformat.img"));
    const auto saved = saveDeep(image, "FAT32", dir.file("out"));
    ASSERT_TRUE(test::wroteEveryFileWhole(saved)) << saved.err;
    const auto hashes = hashesBelow(dir.file("out"));

    for (const auto& e : volume["oldEntries"]) {
        if (e["type"] != "file" || !e["survives"].get<bool>()) continue;
        EXPECT_TRUE(savedAs(hashes, e)) << "old file " << e["path"];
    }
    for (const auto& e : volume["entries"]) {
        if (e["type"] != "file") continue;
        EXPECT_TRUE(savedAs(hashes, e)) << "new file " << e["path"];
    }

    // The old folders below the top level carry their names again, and the
    // deleted one is marked.
    const auto listed = runCommand(cli() + " --quiet deep " + image + " --fs FAT32 --json");
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    std::vector<std::pair<std::string, json>> folders;
    collectFolders(json::parse(listed.out)["tree"], "", folders);
    std::set<std::string> names;
    for (const auto& [path, node] : folders) names.insert(node["text"].get<std::string>());
    for (const auto& e : volume["oldEntries"]) {
        if (e["type"] != "folder" || !e["survives"].get<bool>() || parts(e["path"]).size() < 2) continue;
        EXPECT_TRUE(names.count(parts(e["path"]).back())) << "old folder " << e["path"];
    }
}

// A copy of ntfs.img without its boot sector, its backup and its first
// four MFT records ($MFT's own among them).
std::string wipedNtfs(const test::TempDir& dir) {
    auto bytes = test::readFile(test::fixturePath("ntfs.img"));
    const std::uint64_t spc = bytes[13];
    std::uint64_t mftCluster = 0;
    for (int i = 7; i >= 0; --i) mftCluster = (mftCluster << 8) | bytes[48 + i];
    std::memset(bytes.data(), 0, 512);
    std::memset(bytes.data() + bytes.size() - 512, 0, 512);
    std::memset(bytes.data() + mftCluster * spc * 512, 0, 4 * 1024);
    const std::string path = dir.file("ntfs-wiped.img");
    test::writeFile(path, bytes);
    return path;
}

// A listing without the "KVR_Miscellaneous" row, which a scan dates with the
// time it ran: a scan in another second than the logged one lists it with
// another time.
std::string withoutMiscellaneousRow(const std::string& listing) {
    std::string kept;
    std::size_t from = 0;
    while (from < listing.size()) {
        std::size_t end = listing.find('\n', from);
        end = end == std::string::npos ? listing.size() : end + 1;
        const std::string_view line(listing.data() + from, end - from);
        if (line.find("KVR_Miscellaneous") == std::string_view::npos) kept.append(line);
        from = end;
    }
    return kept;
}

// A log of the Deep Search gives the same tree, listings and saved files
// without scanning again.
struct LogCase {
    const char* name;
    const char* fileSystem;
};

class DeepSearchLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(DeepSearchLog, GivesBackTheSameResults) {
    const LogCase c = GetParam();
    test::TempDir dir;
    const std::string image = shellQuote(
        std::string(c.name) == "ntfs_wiped" ? wipedNtfs(dir) : test::fixturePath(std::string(c.name) + ".img"));
    const std::string log = dir.file("deep.kvl");
    // The image stays attached, so that the log finds its disk again.
    const std::string cli = salvage::cli() + " --image " + image;
    const std::string fs = std::string(" --fs ") + c.fileSystem;
    const auto scanned = runCommand(cli + " --quiet deep " + image + fs + " --json --log " + shellQuote(log));
    ASSERT_EQ(scanned.exitCode, 0) << scanned.err;
    const json tree = json::parse(scanned.out)["tree"];

    std::vector<std::pair<std::string, json>> folders;
    collectFolders(tree, "Root", folders);
    ASSERT_FALSE(folders.empty());
    folders.emplace_back("Root", tree);
    for (const auto& [path, node] : folders) {
        const auto fromScan = runCommand(cli + " --quiet ls " + image + " --deep" + fs + " " + shellQuote(path));
        const auto fromLog = runCommand(cli + " --quiet ls --log " + shellQuote(log) + " " + shellQuote(path));
        ASSERT_EQ(fromLog.exitCode, 0) << path << ": " << fromLog.err;
        EXPECT_EQ(withoutMiscellaneousRow(fromLog.out), withoutMiscellaneousRow(fromScan.out)) << path;
    }
    const auto fromLog =
        runCommand(cli + " --quiet save --log " + shellQuote(log) + " --dest " + shellQuote(dir.file("from-log")));
    ASSERT_TRUE(test::wroteEveryFileWhole(fromLog)) << fromLog.err;
    const auto fromScan =
        runCommand(cli + " --quiet save " + image + " --deep" + fs + " --dest " + shellQuote(dir.file("from-scan")));
    ASSERT_TRUE(test::wroteEveryFileWhole(fromScan)) << fromScan.err;
    const auto hashes = hashesBelow(dir.file("from-log"));
    EXPECT_FALSE(hashes.empty());
    EXPECT_EQ(hashes, hashesBelow(dir.file("from-scan")));
}

INSTANTIATE_TEST_SUITE_P(Images, DeepSearchLog,
                         ::testing::Values(LogCase{"deep_fat32_reformat", "FAT32"}, LogCase{"ntfs_wiped", "NTFS"},
                                           LogCase{"deep_exfat_lost", "exFAT"}),
                         [](const auto& info) { return std::string(info.param.name); });

// NTFS without its boot sectors and first MFT records: the records found
// in the sectors give the tree, the cluster size comes from where the
// directories' index blocks lie, and every file saves byte for byte
// (resident, non-resident, fragmented; deleted ones too).
TEST(DeepSearchNtfs, AVolumeWithoutBootSectorsAndFirstRecordsComesBack) {
    test::TempDir dir;
    const std::string image = shellQuote(wipedNtfs(dir));
    const auto saved = saveDeep(image, "NTFS", dir.file("out"));
    ASSERT_TRUE(test::wroteEveryFileWhole(saved)) << saved.err;
    const auto hashes = hashesBelow(dir.file("out"));
    std::size_t checked = 0;
    const json m = manifest("ntfs");
    for (const auto& e : m["volumes"][0]["entries"]) {
        if (e["type"] != "file" || e.value("overwritten", false)) continue;
        ++checked;
        EXPECT_TRUE(savedAs(hashes, e)) << e["path"];
    }
    EXPECT_GT(checked, 10u);
}

// NTFS quick-formatted over an older one: the old records the new MFT did
// not take are found, and their files saved where their data survived;
// those whose parent's record is gone hang under "KVR_Miscellaneous".
TEST(DeepSearchNtfs, OldRecordsUnderAQuickFormatAreFound) {
    test::TempDir dir;
    const json volume = manifest("deep_ntfs_reformat")["volumes"][0];
    const auto saved = saveDeep(shellQuote(test::fixturePath("deep_ntfs_reformat.img")), "NTFS", dir.file("out"));
    ASSERT_TRUE(test::wroteEveryFileWhole(saved)) << saved.err;
    const auto hashes = hashesBelow(dir.file("out"));
    for (const auto& e : volume["oldEntries"]) {
        if (e["type"] != "file" || !e["survives"].get<bool>()) continue;
        EXPECT_TRUE(savedAs(hashes, e)) << "old file " << e["path"];
    }
    for (const auto& e : volume["entries"]) {
        if (e["type"] == "file") {
            EXPECT_TRUE(savedAs(hashes, e)) << "new file " << e["path"];
        }
    }
}

// ntfs.img with the MFT record of each file named in `names` zeroed (the
// 1024-byte record that holds the name; the volume starts at sector 0).
std::string withoutRecordsOf(const test::TempDir& dir, const std::vector<std::u16string>& names) {
    auto bytes = test::readFile(test::fixturePath("ntfs.img"));
    for (const auto& name : names) {
        std::string utf16;
        for (const char16_t c : name) utf16 += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        for (std::size_t at = 0; at + 1024 <= bytes.size(); at += 1024) {
            if (std::memcmp(bytes.data() + at, "FILE", 4) != 0) continue;
            const std::string_view record(reinterpret_cast<const char*>(bytes.data() + at), 1024);
            if (record.find(utf16) != std::string_view::npos) std::memset(bytes.data() + at, 0, 1024);
        }
    }
    const std::string path = dir.file("ntfs-records-wiped.img");
    test::writeFile(path, bytes);
    return path;
}

// ntfs.img with the MFT's own first four records zeroed (those its mirror
// repeats), its boot sectors kept.
std::string withoutFirstRecords(const test::TempDir& dir) {
    auto bytes = test::readFile(test::fixturePath("ntfs.img"));
    const std::uint64_t spc = bytes[13];
    std::uint64_t mftCluster = 0;
    for (int i = 7; i >= 0; --i) mftCluster = (mftCluster << 8) | bytes[48 + i];
    std::memset(bytes.data() + mftCluster * spc * 512, 0, 4 * 1024);
    const std::string path = dir.file("ntfs-first-records-wiped.img");
    test::writeFile(path, bytes);
    return path;
}

// The files of a Deep Search's results: every folder's file rows, each
// "path" with its size, listed through the command line with the file
// system's own files, which the search counts too.
std::multimap<std::string, std::string> listedFiles(const std::string& image) {
    std::multimap<std::string, std::string> files;
    const auto scanned = runCommand(cli() + " --quiet deep " + image + " --fs NTFS --json");
    EXPECT_EQ(scanned.exitCode, 0) << scanned.err;
    std::vector<std::pair<std::string, json>> folders;
    collectFolders(json::parse(scanned.out)["tree"], "Root", folders);
    folders.emplace_back("Root", json{});
    for (const auto& [path, node] : folders) {
        const auto listed =
            runCommand(cli() + " --quiet ls " + image + " --deep --fs NTFS --system-files " + shellQuote(path) +
                       " --json");
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        const json rows = json::parse(listed.out)["rows"];
        for (const auto& row : rows)
            if (row["Type"] != "FOLDER")
                files.emplace(path + "/" + row["Name"].get<std::string>(), row["Size"].get<std::string>());
    }
    return files;
}

// One record per file: the index entry of a file whose own MFT record was
// found adds nothing, so the count the search prints is the files its
// folders list; a file whose record is wiped comes back from its index
// entry alone, with the name and size the entry gives it. The first
// records, which the MFT's mirror repeats, are listed once too: from the
// MFT, or from the mirror where the MFT's copy is gone.
TEST(DeepSearchNtfs, EachFileIsCountedOnceAndAnIndexEntryStandsInForAWipedRecord) {
    test::TempDir dir;
    const std::string cases[] = {
        shellQuote(test::fixturePath("ntfs.img")),
        shellQuote(withoutRecordsOf(dir, {u"small.txt", u"README.bin"})),
        shellQuote(withoutFirstRecords(dir)),
    };
    for (const auto& image : cases) {
        SCOPED_TRACE(image);
        const auto scanned = runCommand(cli() + " --quiet deep " + image + " --fs NTFS --json");
        ASSERT_EQ(scanned.exitCode, 0) << scanned.err;
        const auto files = listedFiles(image);
        EXPECT_EQ(json::parse(scanned.out)["fileEntryCount"].get<std::size_t>(), files.size());
        ASSERT_TRUE(files.contains("Root/small.txt"));
        EXPECT_EQ(files.find("Root/small.txt")->second, "300");
        ASSERT_TRUE(files.contains("Root/README.bin"));
        EXPECT_EQ(files.find("Root/README.bin")->second, "9000");
        EXPECT_TRUE(files.contains("Root/Documents/report.docx"));
        for (const char* name : {"$MFT", "$MFTMirr", "$LogFile", "$Volume"})
            EXPECT_EQ(files.count(std::string("Root/") + name), 1u) << name;
    }
    const auto saved = saveDeep(cases[0], "NTFS", dir.file("out"), " --system-files");
    ASSERT_TRUE(saved.exitCode == 0 || saved.exitCode == 3) << saved.err;
    const auto hashes = hashesBelow(dir.file("out"));
    EXPECT_TRUE(hashes.contains("/$MFT"));
    EXPECT_FALSE(hashes.contains("/$MFT (2)"));
}

// exFAT with directory clusters zeroed: the sweep finds the directories,
// the root among them, and follows a directory from cluster to cluster.
// The files of a folder whose own entry is gone are together in one
// numbered folder under "KVR_Miscellaneous", every other one at its path;
// all save byte for byte.
//   deep_exfat_lost: no boot regions and no FAT either; one directory
//     cluster each.
//   deep_exfat_bigdir: folders of 100 photos in three clusters each,
//     chained by the FAT.
class DeepSearchExfat : public ::testing::TestWithParam<const char*> {};

TEST_P(DeepSearchExfat, DirectoriesAreFoundAndFilesSavedWhereTheyBelong) {
    test::TempDir dir;
    const std::string name = GetParam();
    const json m = manifest(name);
    const auto saved = saveDeep(shellQuote(test::fixturePath(name + ".img")), "exFAT", dir.file("out"));
    ASSERT_TRUE(test::wroteEveryFileWhole(saved)) << saved.err;
    const auto hashes = hashesBelow(dir.file("out"));
    // Folders whose own entry set is gone, and everything below them, are
    // found only from their own directories.
    std::vector<std::string> lostFolders;
    for (const auto& e : m["volumes"][0]["entries"])
        if (e["type"] == "folder" && !e["survives"].get<bool>())
            lostFolders.push_back(e["path"].get<std::string>() + "/");
    // Original folder -> the folders its files were saved in.
    std::map<std::string, std::set<std::string>> savedIn;
    for (const auto& e : m["volumes"][0]["entries"]) {
        if (e["type"] != "file" || !e["survives"].get<bool>()) continue;
        const std::string path = e["path"];
        const bool belowLost = std::any_of(lostFolders.begin(), lostFolders.end(),
                                           [&path](const std::string& folder) { return path.starts_with(folder); });
        if (e["parentSurvives"].get<bool>() && !belowLost) {
            const auto want = e["path"].get<std::string>();  // saved paths start with "/" too
            EXPECT_TRUE(hashes.count(want) && hashes.at(want) == e["sha256"]) << e["path"];
            continue;
        }
        std::string underLost;
        for (const auto& [saved, hash] : hashes)
            if (hash == e["sha256"] && saved.starts_with("/KVR_Miscellaneous/DIR") &&
                saved.ends_with("/" + parts(path).back()))
                underLost = saved;
        EXPECT_FALSE(underLost.empty()) << e["path"];
        savedIn[path.substr(0, path.rfind('/'))].insert(underLost.substr(0, underLost.rfind('/')));
    }
    for (const auto& [folder, places] : savedIn) EXPECT_EQ(places.size(), 1u) << folder << " came apart";
}

INSTANTIATE_TEST_SUITE_P(Images, DeepSearchExfat, ::testing::Values("deep_exfat_lost", "deep_exfat_bigdir"),
                         [](const auto& info) { return std::string(info.param); });

// The volume's reserved sectors (boot sector, its backup) and both FATs
// zeroed: only the directories are left to work the geometry out from.
struct Wiped {
    const char* image;
    const char* fileSystem;
    std::uint64_t volumeStart;
};

class DeepSearchWithoutBootSector : public ::testing::TestWithParam<Wiped> {};

TEST_P(DeepSearchWithoutBootSector, TheTreeAndItsFilesComeBack) {
    const Wiped w = GetParam();
    test::TempDir dir;
    auto bytes = test::readFile(test::fixturePath(std::string(w.image) + ".img"));
    const std::uint8_t* boot = bytes.data() + w.volumeStart * 512;
    const std::uint64_t reserved = boot[14] | (boot[15] << 8);
    const bool fat32 = std::string(w.fileSystem) == "FAT32";
    const std::uint64_t spf = fat32 ? (boot[36] | (boot[37] << 8) | (boot[38] << 16) | (std::uint64_t{boot[39]} << 24))
                                    : (boot[22] | (boot[23] << 8));
    const std::uint64_t wipeEnd = (w.volumeStart + reserved + 2 * spf) * 512;
    std::memset(bytes.data() + w.volumeStart * 512, 0, wipeEnd - w.volumeStart * 512);
    const std::string wiped = dir.file("wiped.img");
    test::writeFile(wiped, bytes);

    const auto saved = saveDeep(shellQuote(wiped), w.fileSystem, dir.file("out"));
    ASSERT_TRUE(test::wroteEveryFileWhole(saved)) << saved.err;
    const auto hashes = hashesBelow(dir.file("out"));
    const json m = manifest(w.image);
    std::size_t checked = 0;
    for (const auto& e : m["volumes"][0]["entries"]) {
        // Without a FAT only files in one piece can be read back; a live
        // file's clusters are contiguous unless the manifest says otherwise.
        if (e["type"] != "file" || e.value("overwritten", false) || !singleRun(e) || e["size"] == 0) continue;
        ++checked;
        EXPECT_TRUE(savedAs(hashes, e)) << e["path"];
    }
    EXPECT_GT(checked, 5u);
}

INSTANTIATE_TEST_SUITE_P(Images, DeepSearchWithoutBootSector,
                         ::testing::Values(Wiped{"fat16", "FAT16", 0}, Wiped{"fat32", "FAT32", 2048}),
                         [](const auto& info) { return std::string(info.param.image); });

// Two file systems with different cluster sizes on a disk without a
// partition table: each folder hangs in its own file system and its files
// are read from that file system's sectors.
// A folder whose name a sibling of the other file system has already
// carries "_" and its self number.
bool sameFolderPath(const std::string& got, const std::string& want) {
    const auto g = parts(got), w = parts(want);
    if (g.size() != w.size()) return false;
    for (std::size_t i = 0; i < g.size(); ++i) {
        if (g[i] == w[i]) continue;
        const std::string rest = g[i].starts_with(w[i] + "_") ? g[i].substr(w[i].size() + 1) : "";
        if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos) return false;
    }
    return true;
}

TEST(DeepSearchTwoFileSystems, EachFolderBelongsToItsOwnFileSystem) {
    const json m = manifest("deep_two_fat");
    test::TempDir dir;
    const std::string image = shellQuote(test::fixturePath("deep_two_fat.img"));
    const auto listed = runCommand(cli() + " --quiet deep " + image + " --fs FAT32 --json");
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const json out = json::parse(listed.out);
    ASSERT_EQ(out["fileSystems"].size(), 2u);

    std::vector<std::pair<std::string, json>> folders;
    collectFolders(out["tree"], "", folders);
    for (const auto& v : m["volumes"]) {
        const std::uint64_t cluster0 = v["cluster0Start"];
        for (const auto& e : v["entries"]) {
            if (e["type"] != "folder") continue;
            bool found = false;
            for (const auto& [path, node] : folders)
                if (sameFolderPath(path, e["path"]) && node["Cluster0Start"] == cluster0) found = true;
            EXPECT_TRUE(found) << e["path"] << " of the volume at " << v["startSector"];
        }
    }

    const auto saved = saveDeep(image, "FAT32", dir.file("out"));
    ASSERT_TRUE(test::wroteEveryFileWhole(saved)) << saved.err;
    const auto hashes = hashesBelow(dir.file("out"));
    for (const auto& v : m["volumes"])
        for (const auto& e : v["entries"]) {
            if (e["type"] == "file") {
                EXPECT_TRUE(savedAs(hashes, e)) << e["path"];
            }
        }
}

}  // namespace
}  // namespace salvage
