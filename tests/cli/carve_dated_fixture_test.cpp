// Carving a quick-formatted camera card (card_dated.img, made by
// tests/fixtures/make_dated_card.sh) with names by date and folded
// duplicates: every photo and the clip come back byte for byte under the
// date they were taken, in year and month folders, with that modification
// time; the second copy of a photo is not written again; the undated photo
// keeps the carved name; no mode writes the Exif thumbnail inside a photo as
// a file of its own; report.html lists every file once and shows the photos.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "support/test_support.h"

namespace salvage {
namespace {

using nlohmann::json;
namespace fsys = std::filesystem;

json manifest() {
    std::ifstream in(std::string(SALVAGE_SOURCE_DIR) + "/tests/fixtures/card_dated.manifest.json");
    return json::parse(in);
}

// The manifest's entry of a file on the card.
const json& entry(const std::string& path) {
    static const json m = manifest();
    for (const json& e : m["volumes"][0]["entries"])
        if (e["path"] == path) return e;
    ADD_FAILURE() << "no entry " << path;
    static const json none = json::object();
    return none;
}

struct CarveRun {
    json result;
    std::string dest;
};

CarveRun carve(const test::TempDir& dir, const std::string& name, const std::string& options, int exitCode = 0) {
    const std::string dest = dir.file(name);
    // The camera's local time is the file's: UTC here, so the expected
    // time stamps do not depend on the machine's zone.
    const auto r = test::runCommand("TZ=UTC " + test::shellQuote(test::binPath("salvage-cli")) + " --quiet carve " +
                                    test::shellQuote(test::fixturePath("card_dated.img")) + " --dest " +
                                    test::shellQuote(dest) + " --json " + options);
    EXPECT_EQ(r.exitCode, exitCode) << r.err;
    return {r.exitCode == exitCode ? json::parse(r.out) : json::object(), dest};
}

std::time_t utc(const std::string& taken) {
    std::tm tm{};
    std::istringstream in(taken);
    in >> std::get_time(&tm, "%Y-%m-%d %H:%M:%S");
    return ::timegm(&tm);
}

std::time_t modified(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mtime;
}

// Every regular file below `dest` but the report, by its path relative to it.
std::map<std::string, std::string> written(const std::string& dest) {
    std::map<std::string, std::string> out;
    for (const auto& [path, sha] : test::hashesBelow(dest))
        if (path != "/report.html") out[path.substr(1)] = sha;
    return out;
}

TEST(CarveByDate, PhotosComeBackNamedAndSortedByTheirDateWithDuplicatesFolded) {
    test::TempDir dir;
    const CarveRun run = carve(dir, "photo", "--mode photo --name-by date --fold-duplicates");
    // Each file where it should be, with the card's bytes and its date as
    // the modification time.
    const struct {
        const char* card;
        const char* carved;
    } expected[] = {
        {"/DCIM/100CANON/IMG_0001.JPG", "2019/2019-06/2019-06-14_15-02-33_Canon EOS 80D.jpg"},
        {"/DCIM/100CANON/IMG_0003.JPG", "2019/2019-06/2019-06-14_15-02-33_Canon EOS 80D_2.jpg"},
        {"/DCIM/100CANON/IMG_0004.JPG", "2018/2018-12/2018-12-24_18-30-00_DSC-RX100.jpg"},
        {"/DCIM/100CANON/IMG_0005.JPG", "General/JPG/GNDR00005.JPG"},
        {"/DCIM/100CANON/IMG_0006.PNG", "2018/2018-03/2018-03-04_05-06-07.png"},
        // A TIFF with a Nikon make is carved as a NEF.
        {"/DCIM/100CANON/DSC_0008.TIF", "2017/2017-05/2017-05-06_07-08-09_NIKON D750.nef"},
    };
    const auto files = written(run.dest);
    EXPECT_EQ(files.size(), std::size(expected)) << "a file twice, a thumbnail or a stray file";
    for (const auto& e : expected) {
        SCOPED_TRACE(e.carved);
        const json& card = entry(e.card);
        ASSERT_TRUE(files.count(e.carved)) << "missing";
        EXPECT_EQ(files.at(e.carved), card["sha256"]);
        if (!card["taken"].get<std::string>().empty()) {
            EXPECT_EQ(modified(run.dest + "/" + e.carved), utc(card["taken"]));
        }
    }

    // The summary: six files, one folded, and which file it equals.
    EXPECT_EQ(run.result["general"], 6);
    EXPECT_EQ(run.result["folded"], 1);
    ASSERT_EQ(run.result["duplicates"].size(), 1u);
    EXPECT_EQ(run.result["duplicates"][0]["equals"], run.dest + "/2019/2019-06/2019-06-14_15-02-33_Canon EOS 80D.jpg");
    EXPECT_EQ(run.result["duplicates"][0]["size"], entry("/DCIM/100CANON/IMG_0002.JPG")["size"]);
    for (const json& f : run.result["files"]) {
        const std::string rel = fsys::path(f["path"].get<std::string>()).lexically_relative(run.dest).string();
        EXPECT_EQ(f["date"].is_null(), rel.starts_with("General/")) << rel;
    }
}

// The values of `attribute` ("href", "src") in `html`, URL-decoded.
std::vector<std::string> attributes(const std::string& html, const std::string& attribute) {
    std::vector<std::string> out;
    const std::regex pattern(" " + attribute + "=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), pattern); it != std::sregex_iterator(); ++it) {
        const std::string raw = (*it)[1];
        std::string decoded;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '%' && i + 2 < raw.size()) {
                decoded.push_back(static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                decoded.push_back(raw[i]);
            }
        }
        out.push_back(decoded);
    }
    return out;
}

TEST(CarveByDate, TheReportListsEveryFileOnceAndShowsThePhotos) {
    test::TempDir dir;
    const CarveRun run = carve(dir, "photo", "--mode photo --name-by date --fold-duplicates");
    const std::string page = run.dest + "/report.html";
    ASSERT_EQ(run.result["report"], page);
    std::ifstream in(page);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Nothing loaded from elsewhere.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("://"), std::string::npos);
    // The folded copy is listed with the file it equals, after the files.
    const auto folded = html.find("<h2>Duplicates folded (1)</h2>");
    ASSERT_NE(folded, std::string::npos);
    const std::string files = html.substr(0, folded);
    std::map<std::string, int> links;
    for (const std::string& href : attributes(files, "href")) ++links[href];
    const auto carved = written(run.dest);
    for (const auto& [path, sha] : carved) EXPECT_EQ(links[path], 1) << path;
    EXPECT_EQ(links.size(), carved.size());
    // Every picture is a written file; the JPEGs and the PNG are shown.
    const auto pictures = attributes(files, "src");
    EXPECT_EQ(pictures.size(), 5u);
    for (const std::string& src : pictures) EXPECT_TRUE(carved.count(src)) << src;
    EXPECT_NE(html.find("<h3>2019-06</h3>"), std::string::npos);
    EXPECT_NE(html.find("<h3>No date</h3>"), std::string::npos);

    // Where Chromium is installed, the page loads in it.
    if (test::runCommand("command -v chromium").exitCode == 0) {
        const std::string shot = std::string(SALVAGE_BIN_DIR) + "/../screenshots/carve_report.png";
        fsys::create_directories(fsys::path(shot).parent_path());
        fsys::remove(shot);
        const auto r = test::runCommand(
            "timeout 120 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars "
            "--window-size=1000,1400 --screenshot=" +
            test::shellQuote(shot) + " " + test::shellQuote("file://" + page));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(fsys::exists(shot) && fsys::file_size(shot) > 0);
    }
}

TEST(CarveByDate, TheClipIsNamedByItsMovieHeader) {
    test::TempDir dir;
    const CarveRun run = carve(dir, "video", "--mode video --name-by date");
    const json& card = entry("/DCIM/100CANON/MVI_0007.MP4");
    const auto files = written(run.dest);
    const std::string name = "2020/2020-08/2020-08-01_10-20-30.mp4";
    ASSERT_TRUE(files.count(name));
    EXPECT_EQ(files.at(name), card["sha256"]);
    EXPECT_EQ(modified(run.dest + "/" + name), utc(card["taken"]));
}

TEST(CarveByDate, NoModeWritesTheExifThumbnailAsAFile) {
    // The thumbnail inside IMG_0004's APP1 segment starts on a sector
    // boundary (byte 1024 of the photo): no carved file may start with it.
    const auto photo =
        test::readFile(std::string(SALVAGE_SOURCE_DIR) + "/tests/fixtures/dated_samples/exif_intel_thumbnail.jpg");
    ASSERT_GT(photo.size(), 1024u + 64);
    ASSERT_EQ(photo[1024], 0xFF);
    ASSERT_EQ(photo[1025], 0xD8);
    const std::vector<std::uint8_t> thumbnailStart(photo.begin() + 1024, photo.begin() + 1024 + 64);
    const std::string photoSha = entry("/DCIM/100CANON/IMG_0004.JPG")["sha256"];
    test::TempDir dir;
    int n = 0;
    for (const std::string options : {"--mode photo", "--mode photo --no-trim", "--mode photo --thorough",
                                      "--mode signature --thorough", "--mode raw --thorough --no-trim"}) {
        SCOPED_TRACE(options);
        const CarveRun run = carve(dir, "out" + std::to_string(n++), options);
        ASSERT_FALSE(run.result["files"].empty());
        for (const json& f : run.result["files"]) {
            const auto bytes = test::readFile(f["path"]);
            EXPECT_FALSE(bytes.size() >= thumbnailStart.size() &&
                         std::equal(thumbnailStart.begin(), thumbnailStart.end(), bytes.begin()))
                << f["path"] << " is the thumbnail";
        }
        // Trimmed, the photo comes back whole, thumbnail included.
        if (options.find("--no-trim") == std::string::npos) {
            bool whole = false;
            for (const auto& [path, sha] : written(run.dest)) whole = whole || sha == photoSha;
            EXPECT_TRUE(whole);
        }
    }
}

}  // namespace
}  // namespace salvage
