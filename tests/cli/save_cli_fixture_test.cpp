// salvage-cli save and cat on the fixture images made by the real tools: the
// files land byte-identical at their paths under --dest (checked against
// the sha256 of each image's manifest), nothing lands outside it, a second
// save renames or skips as told, the summary, the JSON ledger and the exit
// status say how a save ended (a full destination is a partial result), and
// cat gives one file's bytes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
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
using test::runCommand;
using test::shellQuote;

std::string cli() { return shellQuote(test::binPath("salvage-cli")); }

struct ImageCase {
    std::string name;
    std::string selection;  // the volume's place on the disk
};

const std::vector<ImageCase> kImages = {
    {"fat16", ""},
    {"fat32", "--start 2048 --end 81920"},
    {"exfat", ""},
    {"ntfs", ""},
    // Volumes with 4096-byte sectors.
    {"fat32_4k", ""},
    {"exfat_4k", ""},
    // A GPT disk of 4096-byte sectors: the table counts them too.
    {"gpt_4k", "-p 1"},
};

std::string sourceOf(const ImageCase& image) {
    return shellQuote(test::fixturePath(image.name + ".img")) + (image.selection.empty() ? "" : " " + image.selection);
}

test::CommandResult save(const ImageCase& image, const std::string& dest, const std::string& extra = "") {
    return runCommand(cli() + " --quiet save " + sourceOf(image) + " --dest " + shellQuote(dest) +
                      (extra.empty() ? "" : " " + extra));
}

using test::hashesBelow;

std::set<std::string> entriesBelow(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : fsys::recursive_directory_iterator(folder))
        out.insert(fsys::relative(e.path(), folder).string());
    return out;
}

bool isFat(const std::string& fileSystem) { return fileSystem == "FAT16" || fileSystem == "FAT32"; }

// The files a save must give back: every live file and every deleted one
// whose clusters were not reused (the live fragmented files through their
// chains), empty ones included.
std::vector<test::ManifestEntry> recoverableFiles(const test::ManifestVolume& volume) {
    std::vector<test::ManifestEntry> out;
    for (const auto& e : volume.entries) {
        if (e.folder || e.overwritten) continue;
        out.push_back(e);
    }
    return out;
}

std::string asciiUpper(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Where the file is expected under the destination: its own path; a FAT
// file without a long name comes back under its 8.3 name, in upper case (the
// lookup folds case there), and a deleted one lost its first letter to the
// deletion mark and has "_" in its place.
std::vector<std::string> expectedPaths(const test::ManifestEntry& e, const std::string& fileSystem) {
    std::vector<std::string> paths{e.path};
    if (e.deleted && isFat(fileSystem)) {
        const std::size_t first = e.path.rfind('/') + 1;
        std::string marked = e.path;
        marked.replace(first, 1, "_");
        paths.push_back(marked);
    }
    return paths;
}

// The files below a destination, found as the manifest names them.
class SavedFiles {
public:
    SavedFiles(const std::string& dest, const std::string& fileSystem) : fat_(isFat(fileSystem)), fs_(fileSystem) {
        for (const auto& [path, hash] : hashesBelow(dest)) hashes_[key(path)] = hash;
    }
    // The sha256 of the file written for `e`, nullptr when none was.
    const std::string* hashOf(const test::ManifestEntry& e) const {
        for (const auto& path : expectedPaths(e, fs_))
            if (auto it = hashes_.find(key(path)); it != hashes_.end()) return &it->second;
        return nullptr;
    }
    std::size_t size() const { return hashes_.size(); }

private:
    std::string key(const std::string& path) const { return fat_ ? asciiUpper(path) : path; }
    bool fat_;
    std::string fs_;
    std::map<std::string, std::string> hashes_;
};

class SaveCli : public ::testing::TestWithParam<ImageCase> {
protected:
    test::TempDir dir;
    // The destination sits in a folder of its own, so that anything written
    // beside it shows.
    std::string dest = dir.file("recovered");

    test::ManifestVolume volume() const { return test::loadManifest(GetParam().name).volumes.at(0); }
};

TEST_P(SaveCli, EveryRecoverableFileIsWrittenByteIdenticalAtItsPath) {
    const auto result = save(GetParam(), dest);
    ASSERT_TRUE(test::wroteEveryFileWhole(result)) << result.err;
    EXPECT_EQ(entriesBelow(dir.path().string()).count("recovered"), 1u);
    EXPECT_EQ(fsys::directory_iterator(dir.path())->path().filename(), "recovered");
    EXPECT_EQ(std::distance(fsys::directory_iterator(dir.path()), fsys::directory_iterator()), 1);

    const auto vol = volume();
    const SavedFiles saved(dest, vol.fileSystem);
    int checked = 0;
    for (const auto& e : recoverableFiles(vol)) {
        const std::string* hash = saved.hashOf(e);
        ASSERT_NE(hash, nullptr) << e.path << " not written; output:\n" << result.out;
        EXPECT_EQ(*hash, e.sha256) << e.path;
        ++checked;
    }
    EXPECT_GT(checked, 10);
    // The folder of lost directories comes back only when something was found for it.
    if (const auto misc = fsys::path(dest) / "KVR_Miscellaneous"; fsys::exists(misc)) {
        EXPECT_FALSE(fsys::is_empty(misc));
    }
    EXPECT_NE(result.out.find("Saved into " + fsys::path(dest).string() + ": "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Errors: 0\n"), std::string::npos) << result.out;
}

// Each saved file carries the time its entry records, the one the file list
// shows: FAT and exFAT stamps read as local time, NTFS file times as UTC.
// Run in UTC so that the list's text and the file's time can be compared;
// an exFAT stamp that records its zone is shown in that zone (the offset
// its manifest entry gives).
TEST_P(SaveCli, SavedFilesKeepTheTimesTheirEntriesRecord) {
    const auto result =
        runCommand("TZ=UTC " + cli() + " --quiet save " + sourceOf(GetParam()) + " --dest " + shellQuote(dest));
    ASSERT_TRUE(test::wroteEveryFileWhole(result)) << result.err;
    const auto listed = runCommand("TZ=UTC " + cli() + " --quiet ls " + sourceOf(GetParam()) + " --json");
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const auto rows = nlohmann::json::parse(listed.out).at("rows");
    const auto vol = volume();
    int compared = 0;
    for (const auto& row : rows) {
        const std::string name = row.at("Name");
        if (row.at("Type") == "FOLDER" || name.empty() || name[0] == '$') continue;
        const fsys::path saved = fsys::path(dest) / name;
        if (!fsys::is_regular_file(saved)) continue;
        SCOPED_TRACE(name);
        struct stat st {};
        ASSERT_EQ(::stat(saved.c_str(), &st), 0);
        const test::ManifestEntry* entry = vol.find("/" + name);
        const std::time_t shown = st.st_mtime + (entry ? entry->utcOffsetMinutes * 60 : 0);
        std::tm utc{};
        gmtime_r(&shown, &utc);
        char text[32];
        std::strftime(text, sizeof text, "%d-%b-%Y %H:%M:%S", &utc);
        EXPECT_EQ(asciiUpper(text),
                  asciiUpper(row.at("Date").get<std::string>() + " " + row.at("Time").get<std::string>()));
        ++compared;
    }
    EXPECT_GT(compared, 1);
}

TEST_P(SaveCli, ASecondSaveRenamesByDefaultAndSkipsOrOverwritesWhenTold) {
    ASSERT_TRUE(test::wroteEveryFileWhole(save(GetParam(), dest)));
    const auto first = hashesBelow(dest);

    // skip: nothing new, nothing changed.
    const auto skipped = runCommand(cli() + " --quiet save " + sourceOf(GetParam()) + " --dest " + shellQuote(dest) +
                                    " --on-conflict skip --json");
    ASSERT_EQ(skipped.exitCode, 0) << skipped.err;
    EXPECT_EQ(hashesBelow(dest), first);
    const auto skipJson = nlohmann::json::parse(skipped.out);
    EXPECT_EQ(skipJson["skipped"].size(), first.size());
    EXPECT_EQ(skipJson["destination"], fsys::path(dest).string());

    // overwrite: the same files with the same bytes.
    ASSERT_TRUE(test::wroteEveryFileWhole(save(GetParam(), dest, "--on-conflict overwrite")));
    EXPECT_EQ(hashesBelow(dest), first);

    // default: every file again beside the first, as "name (2).ext".
    ASSERT_TRUE(test::wroteEveryFileWhole(save(GetParam(), dest)));
    const auto renamed = hashesBelow(dest);
    EXPECT_EQ(renamed.size(), 2 * first.size());
    for (const auto& [path, hash] : first) {
        const std::size_t slash = path.rfind('/');
        const std::size_t dot = path.rfind('.');
        const std::string copy =
            dot != std::string::npos && dot > slash + 1 ? path.substr(0, dot) + " (2)" + path.substr(dot) : path + " (2)";
        ASSERT_TRUE(renamed.count(copy)) << copy;
        EXPECT_EQ(renamed.at(copy), hash) << copy;
        EXPECT_EQ(renamed.at(path), hash) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Images, SaveCli, ::testing::ValuesIn(kImages),
                         [](const auto& info) { return info.param.name; });

// The JSON document holds the counters, and a folder given by path is
// written alone, with its sub-folders, under its own name.
TEST(SaveCliSelection, AFolderByPathWritesOnlyThatFolder) {
    test::TempDir dir;
    const std::string dest = dir.file("out");
    const ImageCase fat32{"fat32", "--start 2048 --end 81920"};
    const auto result = runCommand(cli() + " --quiet save " + sourceOf(fat32) + " --dest " + shellQuote(dest) +
                                   " Root/Documents --json");
    ASSERT_TRUE(test::wroteEveryFileWhole(result)) << result.err;
    const auto j = nlohmann::json::parse(result.out);
    for (const char* key : {"destination", "filesTotal", "foldersTotal", "filesDone", "foldersDone", "invalidEntries",
                            "skipped", "errors"})
        EXPECT_TRUE(j.contains(key)) << key;

    const auto vol = test::loadManifest("fat32").volumes.at(0);
    const auto hashes = hashesBelow(dest);
    for (const auto& [path, hash] : hashes) EXPECT_EQ(path.rfind("/Documents/", 0), 0u) << path;
    const SavedFiles saved(dest, vol.fileSystem);
    for (const auto& e : recoverableFiles(vol)) {
        if (e.path.rfind("/Documents/", 0) != 0) continue;
        const std::string* hash = saved.hashOf(e);
        ASSERT_NE(hash, nullptr) << e.path;
        EXPECT_EQ(*hash, e.sha256) << e.path;
    }
    EXPECT_EQ(j["filesDone"], hashes.size());
    EXPECT_EQ(j["filesTotal"], hashes.size());
    EXPECT_EQ(j["foldersTotal"], j["foldersDone"]);
    EXPECT_GE(j["foldersDone"].get<int>(), 3);  // Documents, Letters, Old Drafts (and Archive)
}

// NTFS keeps its own files beside the user's ("$MFT", "$LogFile", ...,
// "$Extend" and its files): ls and save leave them out unless
// --system-files asks for them; the user's files are the same either way.
TEST(SaveCliSystemFiles, NtfsOwnFilesOnlyWithSystemFiles) {
    const ImageCase ntfs{"ntfs", ""};
    const auto systemName = [](const std::string& path) {
        const std::size_t slash = path.rfind('/');
        return path.compare(slash == std::string::npos ? 0 : slash + 1, 1, "$") == 0;
    };
    std::map<std::string, std::string> userFiles[2];
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "--system-files" : "default");
        const std::string flag = shown ? " --system-files" : "";
        const auto listed = runCommand(cli() + " --quiet ls " + sourceOf(ntfs) + " --json" + flag);
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        std::set<std::string> names;
        const auto listing = nlohmann::json::parse(listed.out);
        for (const auto& row : listing["rows"]) names.insert(row["Name"].get<std::string>());
        for (const char* own : {"$MFT", "$LogFile", "$Bitmap", "$Extend"})
            EXPECT_EQ(names.count(own), shown ? 1u : 0u) << own;
        EXPECT_EQ(names.count("small.txt"), 1u);

        test::TempDir dir;
        const std::string dest = dir.file("out");
        const auto saved = save(ntfs, dest, "--json" + flag);
        ASSERT_TRUE(test::wroteEveryFileWhole(saved)) << saved.err;
        std::size_t own = 0;
        for (const auto& [path, hash] : hashesBelow(dest)) {
            if (systemName(path) || path.rfind("/$Extend/", 0) == 0)
                ++own;
            else
                userFiles[shown][path] = hash;
        }
        if (shown) {
            EXPECT_GE(own, 10u);  // $MFT, $MFTMirr, ..., $UpCase, and $Extend's files
        } else {
            EXPECT_EQ(own, 0u);
            EXPECT_FALSE(fsys::exists(dest + "/$Extend"));
        }
    }
    EXPECT_FALSE(userFiles[0].empty());
    EXPECT_EQ(userFiles[0], userFiles[1]);
}

TEST(SaveCliErrors, FailuresExitWithOneLine) {
    test::TempDir dir;
    const ImageCase fat16{"fat16", ""};
    test::writeFile(dir.file("plain"), {'x'});

    struct Case {
        std::string what;
        std::string arguments;
        int exitCode;
        std::string errorPart;
    };
    const std::vector<Case> cases = {
        {"destination below a file", "--dest " + shellQuote(dir.file("plain/sub")), 1, "cannot save into"},
        {"no such folder", "--dest " + shellQuote(dir.file("d1")) + " Root/Nowhere", 1, "no folder Root/Nowhere"},
        {"no destination", "", 2, ""},
        {"unknown answer", "--dest " + shellQuote(dir.file("d2")) + " --on-conflict ask", 2, ""},
    };
    for (const auto& c : cases) {
        const auto result = runCommand(cli() + " --quiet save " + sourceOf(fat16) + " " + c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what << ": " << result.err;
        if (c.exitCode == 1) {
            EXPECT_NE(result.err.find(c.errorPart), std::string::npos) << c.what << ": " << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << c.what << ": " << result.err;
        }
    }
}

// How a save ends, as its summary, its JSON ledger and its exit status say:
// the counts add up to the files asked for, and the exit status is 0 only
// when every file came out whole or was skipped as told. A file-size limit
// stands in for a full drive (SIGXFSZ ignored so that writes fail with
// EFBIG).
TEST(SaveCliLedger, SummaryLedgerAndExitStatusByHowTheSaveEnded) {
    // One folder of text and untyped files, which no content check finds
    // damaged: each case's counts are those of how the save itself ended.
    const std::string image = shellQuote(test::fixturePath("fat16.img")) + " Root/Work";
    struct Case {
        const char* what;
        std::string before;   // shell words before salvage-cli
        std::string options;  // after --dest
        bool savedBefore;     // the destination already holds every file
        int exitCode;
        std::string lines;                            // the outcome lines; {n}: filesTotal, {n-1}, {n-2}: one, two less
        std::map<std::string, std::string> outcomes;  // "whole" -> "{n}", ...: every other count is 0
        std::string notWholeReason;                   // of the one file not whole; "": none
        std::string errorPart;                        // on standard error; "": nothing there
    };
    const std::vector<Case> cases = {
        {"all whole", "", "", false, 0, "{n} files saved whole\n", {{"whole", "{n}"}}, "", ""},
        {"skip all on conflicts",
         "",
         "--on-conflict skip",
         true,
         0,
         "{n} files skipped (already existed)\n",
         {{"skipped", "{n}"}},
         "",
         ""},
        {"a full drive",
         "trap '' XFSZ; ulimit -f 8; ",
         "",
         false,
         3,
         "1 file saved whole\n1 file saved short: the destination drive is full\n{n-2} files not written: the save "
         "had stopped\n",
         {{"whole", "1"}, {"short", "1"}, {"notWritten", "{n-2}"}},
         "the destination drive is full (File too large)",
         "Unable to continue saving recovered data."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string dest = dir.file("out");
        if (c.savedBefore) {
            ASSERT_EQ(runCommand(cli() + " --quiet save " + image + " --dest " + shellQuote(dest)).exitCode, 0);
        }
        const auto run = [&](const std::string& extra) {
            return runCommand(c.before + cli() + " --quiet save " + image + " --dest " + shellQuote(dest) + " " +
                              c.options + extra);
        };
        const auto asJson = run(" --json");
        EXPECT_EQ(asJson.exitCode, c.exitCode) << asJson.err;
        const auto j = nlohmann::json::parse(asJson.out);
        const std::uint64_t n = j.at("filesTotal");
        ASSERT_GT(n, 2u);
        auto filled = [n](std::string text) {
            for (const auto& [mark, value] : {std::pair{"{n-2}", n - 2}, std::pair{"{n-1}", n - 1}, std::pair{"{n}", n}})
                for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
                    text.replace(at, std::string(mark).size(), std::to_string(value));
            return text;
        };
        std::uint64_t sum = 0;
        for (const char* key : {"whole", "damaged", "short", "skipped", "notWritten", "duplicate"}) {
            const auto expected = c.outcomes.contains(key) ? std::stoull(filled(c.outcomes.at(key))) : 0;
            EXPECT_EQ(j.at("outcomes").at(key).get<std::uint64_t>(), expected) << key;
            sum += j.at("outcomes").at(key).get<std::uint64_t>();
        }
        EXPECT_EQ(sum, n);
        const auto& notWhole = j.at("notWhole");
        if (c.notWholeReason.empty()) {
            EXPECT_TRUE(notWhole.empty()) << notWhole;
        } else {
            ASSERT_EQ(notWhole.size(), 1u) << notWhole;
            EXPECT_EQ(notWhole[0].at("reason"), c.notWholeReason);
            const std::string kept = notWhole[0].at("path");
            EXPECT_TRUE(kept.ends_with(".incomplete")) << kept;
            EXPECT_EQ(fsys::file_size(kept), notWhole[0].at("written").get<std::uint64_t>());
            EXPECT_LT(notWhole[0].at("written").get<std::uint64_t>(), notWhole[0].at("size").get<std::uint64_t>());
        }
        if (c.errorPart.empty()) {
            EXPECT_TRUE(asJson.err.empty()) << asJson.err;
        } else {
            EXPECT_NE(asJson.err.find(c.errorPart), std::string::npos) << asJson.err;
            EXPECT_EQ(std::count(asJson.err.begin(), asJson.err.end(), '\n'), 1) << asJson.err;
        }

        // The text summary of the same save says the same, line by line.
        if (!c.savedBefore) fsys::remove_all(dest);
        const auto asText = run("");
        EXPECT_EQ(asText.exitCode, c.exitCode) << asText.err;
        EXPECT_NE(asText.out.find("bytes\n" + filled(c.lines)), std::string::npos) << asText.out;
        if (!c.notWholeReason.empty()) {
            EXPECT_NE(asText.out.find("Not whole:\n  " + notWhole[0].at("path").get<std::string>() +
                                      ": saved short: " + c.notWholeReason + "; "),
                      std::string::npos)
                << asText.out;
        }
    }
}

TEST(CatCli, OneFileToStandardOutput) {
    struct Case {
        ImageCase image;
        std::string treePath;      // as cat takes it
        std::string manifestPath;  // the file in the manifest
    };
    const std::vector<Case> cases = {
        {{"fat16", ""}, "Root/README.TXT", "/README.TXT"},
        {{"fat16", ""}, "Root/Work/fragmented.bin", "/Work/fragmented.bin"},
        {{"fat32", "--start 2048 --end 81920"},
         "Root/Documents/Old Drafts/_raft2.txt",
         "/Documents/Old Drafts/draft2.txt"},
        {{"fat32", "--start 2048 --end 81920"}, "Root/empty.txt", "/empty.txt"},
        {{"exfat", ""}, "Root/DCIM/100MEDIA/IMG_0002.JPG", "/DCIM/100MEDIA/IMG_0002.JPG"},
        {{"exfat", ""}, "Root/fragmented.bin", "/fragmented.bin"},  // along its FAT chain
        {{"ntfs", ""}, "Root/small.txt", "/small.txt"},
        {{"ntfs", ""}, "Root/fragmented.bin", "/fragmented.bin"},
    };
    test::TempDir dir;
    const std::string out = dir.file("out");
    for (const auto& c : cases) {
        const auto result = runCommand(cli() + " --quiet cat " + sourceOf(c.image) + " " + shellQuote(c.treePath) +
                                       " > " + shellQuote(out));
        ASSERT_TRUE(test::wroteEveryFileWhole(result)) << c.treePath << ": " << result.err;
        const auto manifest = test::loadManifest(c.image.name);
        const auto* entry = manifest.volumes.at(0).find(c.manifestPath);
        ASSERT_NE(entry, nullptr) << c.manifestPath;
        const auto hash = runCommand("sha256sum " + shellQuote(out));
        EXPECT_EQ(hash.out.substr(0, 64), entry->sha256) << c.image.name << " " << c.treePath;
    }
}

TEST(CatCli, AMissingFileOrFolderExitsWithOne) {
    for (const std::string path : {"Root/no such file.txt", "Root/Nowhere/README.TXT", "Root"}) {
        const auto result =
            runCommand(cli() + " --quiet cat " + shellQuote(test::fixturePath("fat16.img")) + " " + shellQuote(path));
        EXPECT_EQ(result.exitCode, 1) << path;
        EXPECT_TRUE(result.out.empty()) << path;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << path << ": " << result.err;
    }
}

}  // namespace
}  // namespace salvage
