// salvage-cli on the exFAT and NTFS fixtures, whose manifests record when
// each entry was last modified, as the driver that wrote it gave the time
// back: the rows of `ls` show that time (exFAT as the local time the volume
// records at its UTC offset, NTFS in UTC), folders included, and the files
// `save` writes carry it to the nanosecond; the same after a Deep Search
// and from the scanning logs of both. Everything runs in a zone that is
// neither UTC nor one the images were written in, so no reading of local
// time passes by chance.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "support/manifest.h"
#include "support/test_support.h"
#include "support/whole_save.h"

namespace salvage {
namespace {

using test::runCommand;
using test::shellQuote;

constexpr const char* kZone = "TZ=XST-3 ";

enum class Source { Basic, Deep, BasicLog, DeepLog };

struct TimesCase {
    std::string image;
    std::string fileSystem;
    Source source;
};

std::string caseName(const ::testing::TestParamInfo<TimesCase>& info) {
    static const char* sources[] = {"Basic", "Deep", "BasicLog", "DeepLog"};
    return info.param.image + "_" + sources[static_cast<int>(info.param.source)];
}

struct Moment {
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    bool operator==(const Moment&) const = default;
};

Moment momentOf(const std::string& text) {
    std::tm utc{};
    EXPECT_NE(::strptime(text.substr(0, 19).c_str(), "%Y-%m-%d %H:%M:%S", &utc), nullptr) << text;
    return {::timegm(&utc), text.size() > 20 ? std::stol(text.substr(20)) : 0};
}

// The "Date" and "Time" a row shows for the entry: the moment shifted into
// the zone the volume records it in.
std::pair<std::string, std::string> shownTime(const test::ManifestEntry& e) {
    const std::time_t local = static_cast<std::time_t>(momentOf(e.modified).seconds + e.utcOffsetMinutes * 60);
    std::tm fields{};
    gmtime_r(&local, &fields);
    char date[16], time[16];
    std::strftime(date, sizeof date, "%d-%b-%Y", &fields);
    std::strftime(time, sizeof time, "%H:%M:%S", &fields);
    std::string upper = date;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return {upper, time};
}

class EntryTimes : public ::testing::TestWithParam<TimesCase> {
protected:
    test::TempDir dir;

    void SetUp() override {
        const TimesCase& c = GetParam();
        const std::string image = shellQuote(test::fixturePath(c.image + ".img"));
        // The image stays attached, so that a log finds its disk again.
        cli_ = kZone + shellQuote(test::binPath("salvage-cli")) + " --quiet --image " + image;
        source_ = image;
        if (c.source == Source::Deep || c.source == Source::DeepLog) source_ += " --deep --fs " + c.fileSystem;
        if (c.source == Source::BasicLog || c.source == Source::DeepLog) {
            const std::string log = dir.file("scan.kvl");
            const bool deep = c.source == Source::DeepLog;
            const auto scanned =
                runCommand(cli_ + (deep ? " deep " + image + " --fs " + c.fileSystem : " basic " + image) + " --log " +
                           shellQuote(log));
            ASSERT_EQ(scanned.exitCode, 0) << scanned.err;
            source_ = "--log " + shellQuote(log);
        }
    }

    test::ManifestVolume volume() const { return test::loadManifest(GetParam().image).volumes.at(0); }

    // Rows of the folder at `path` ("" for the root) by name.
    std::map<std::string, nlohmann::json> rowsOf(const std::string& path) const {
        const auto listed = runCommand(cli_ + " ls " + source_ + " " + shellQuote("Root" + path) + " --json");
        EXPECT_EQ(listed.exitCode, 0) << path << ": " << listed.err;
        std::map<std::string, nlohmann::json> rows;
        if (listed.exitCode != 0) return rows;
        const auto listing = nlohmann::json::parse(listed.out);
        for (const auto& row : listing.at("rows")) rows[row.at("Name").get<std::string>()] = row;
        return rows;
    }

    std::string cli_;
    std::string source_;
};

TEST_P(EntryTimes, RowsShowTheModificationTimeOfFilesAndFolders) {
    const auto vol = volume();
    std::map<std::string, std::map<std::string, nlohmann::json>> folders;
    folders[""] = rowsOf("");
    for (const auto& e : vol.entries)
        if (e.folder) folders[e.path] = rowsOf(e.path);
    int files = 0, subfolders = 0;
    for (const auto& e : vol.entries) {
        if (e.modified.empty()) continue;
        SCOPED_TRACE(e.path);
        const auto& rows = folders.at(e.parentPath());
        const auto row = rows.find(e.name());
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->second.at("Type") == "FOLDER", e.folder);
        const auto [date, time] = shownTime(e);
        EXPECT_EQ(row->second.at("Date"), date);
        EXPECT_EQ(row->second.at("Time"), time);
        ++(e.folder ? subfolders : files);
    }
    EXPECT_GE(files, 15);
    EXPECT_GE(subfolders, 3);
}

TEST_P(EntryTimes, SavedFilesCarryTheModificationTime) {
    const std::string dest = dir.file("out");
    const auto saved = runCommand(cli_ + " save " + source_ + " --dest " + shellQuote(dest));
    ASSERT_TRUE(test::wroteEveryFileWhole(saved)) << saved.err;
    int compared = 0;
    for (const auto& e : volume().entries) {
        if (e.folder || e.overwritten || e.modified.empty()) continue;
        SCOPED_TRACE(e.path);
        struct stat st {};
        ASSERT_EQ(::stat((dest + e.path).c_str(), &st), 0);
        EXPECT_EQ((Moment{st.st_mtim.tv_sec, st.st_mtim.tv_nsec}), momentOf(e.modified));
        ++compared;
    }
    EXPECT_GE(compared, 15);
}

// exfat.img with the entry set of "/README.txt" patched: a 10 ms increment
// of 157 (1.57 s; the driver writes only 0 and 100) and a UTC offset of
// -8:30, the set checksum made right again. Returns its path.
std::string patchedExfat(const test::TempDir& dir) {
    std::vector<std::uint8_t> image = test::readFile(test::fixturePath("exfat.img"));
    const auto le32 = [&](std::size_t at) {
        return std::uint32_t{image[at]} | std::uint32_t{image[at + 1]} << 8 | std::uint32_t{image[at + 2]} << 16 |
               std::uint32_t{image[at + 3]} << 24;
    };
    const std::size_t sector = std::size_t{1} << image.at(108), cluster = sector << image.at(109);
    const std::size_t root = le32(88) * sector + (le32(96) - 2) * cluster;
    const std::uint32_t readmeCluster = 6;  // its manifest entry's firstCluster
    for (std::size_t at = root; at + 64 <= root + cluster; at += 32) {
        if (image[at] != 0x85 || image[at + 32] != 0xC0 || le32(at + 32 + 20) != readmeCluster) continue;
        image[at + 21] = 157;   // last-modified 10 ms increment
        image[at + 23] = 0xDE;  // last-modified UTC offset: valid, -34 intervals
        const std::size_t length = 32u * (image[at + 1] + 1u);
        std::uint16_t sum = 0;
        for (std::size_t i = 0; i < length; ++i)
            if (i != 2 && i != 3)
                sum = static_cast<std::uint16_t>(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + image[at + i]);
        image[at + 2] = static_cast<std::uint8_t>(sum);
        image[at + 3] = static_cast<std::uint8_t>(sum >> 8);
        const std::string path = dir.file("exfat-patched.img");
        test::writeFile(path, image);
        return path;
    }
    ADD_FAILURE() << "no entry set of README.txt in the root";
    return {};
}

// The whole increment reaches the row (its whole second) and the saved
// file (its hundredths too), and the offset shifts the moment; the same
// from a scanning log. The driver wrote the stamp at +5:30 as 10:36:06 and
// 100 (2019-03-04 05:06:07 UTC); patched, it says 10:36:07.57 at -8:30.
TEST(EntryTimesPatched, TheWholeIncrementAndAnyOffsetReachRowAndFile) {
    test::TempDir dir;
    const std::string image = shellQuote(patchedExfat(dir));
    const std::string cli = kZone + shellQuote(test::binPath("salvage-cli")) + " --quiet --image " + image;
    const std::string log = dir.file("scan.kvl");
    ASSERT_EQ(runCommand(cli + " basic " + image + " --log " + shellQuote(log)).exitCode, 0);
    for (const std::string& source : {image, "--log " + shellQuote(log)}) {
        SCOPED_TRACE(source);
        const auto listed = runCommand(cli + " ls " + source + " Root --json");
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        const auto listing = nlohmann::json::parse(listed.out);
        const auto& rows = listing.at("rows");
        const auto row =
            std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.at("Name") == "README.txt"; });
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->at("Date"), "04-MAR-2019");
        EXPECT_EQ(row->at("Time"), "10:36:07");

        const std::string dest = dir.file("out" + std::to_string(source.size()));
        ASSERT_TRUE(test::wroteEveryFileWhole(runCommand(cli + " save " + source + " --dest " + shellQuote(dest))));
        struct stat st {};
        ASSERT_EQ(::stat((dest + "/README.txt").c_str(), &st), 0);
        EXPECT_EQ((Moment{st.st_mtim.tv_sec, st.st_mtim.tv_nsec}), momentOf("2019-03-04 19:06:07.570000000"));
    }
}

std::vector<TimesCase> cases() {
    std::vector<TimesCase> out;
    for (const Source s : {Source::Basic, Source::Deep, Source::BasicLog, Source::DeepLog}) {
        out.push_back({"exfat", "exFAT", s});
        out.push_back({"ntfs", "NTFS", s});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Images, EntryTimes, ::testing::ValuesIn(cases()), caseName);

}  // namespace
}  // namespace salvage
