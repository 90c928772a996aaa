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

#include <cctype>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "support/manifest.h"
#include "support/test_support.h"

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
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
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
