// The check of every listed file on a real FAT32 volume (mkfs.vfat, mtools):
// real photos, one deleted and left alone, one deleted whose clusters other
// data took, one deleted with one sector of its picture zeroed, beside live
// files of each kind. `ls --json` gives each row its check; the human
// listing marks it.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace salvage {
namespace {

using test::runCommand;
using test::shellQuote;

using Bytes = std::vector<std::uint8_t>;

std::string sample(const std::string& name) {
    return std::string(SALVAGE_SOURCE_DIR) + "/tests/fixtures/carve_samples/" + name;
}

// Where `bytes` lie in `image`, on a sector boundary (a file's first cluster).
std::size_t findOnSector(const Bytes& image, const Bytes& bytes) {
    const Bytes head(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 1024));
    for (auto it = image.begin();; ++it) {
        it = std::search(it, image.end(), head.begin(), head.end());
        if (it == image.end()) return image.size();
        const auto at = static_cast<std::size_t>(it - image.begin());
        if (at % 512 == 0) return at;
    }
}

class FileCheckCliFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string files = dir.file("files");
        const std::string mtools = "MTOOLS_SKIP_CHECK=1 ";
        const std::string img = shellQuote(image);
        // Real photos under names of their own; a "PNG" that is not one, a
        // ZIP, and a text file without a check.
        const std::string make =
            "set -e; mkdir " + shellQuote(files) + "; cd " + shellQuote(files) + "; cp " +
            shellQuote(sample("exif_thumbnail.jpg")) + " good.jpg; cp " + shellQuote(sample("flat_optimized.jpg")) +
            " kept.jpg; cp " + shellQuote(sample("plasma.jpg")) + " wiped.jpg; cp " +
            shellQuote(sample("progressive.jpg")) + " lost.jpg; cp " + shellQuote(sample("sample.zip")) +
            " notes.zip; head -c 3000 /dev/zero | tr '\\0' 'x' > fake.png; echo hello > note.txt; " +
            "truncate -s 40M " + img + "; mkfs.vfat -F 32 -s 1 --invariant " + img + " >/dev/null; " + mtools +
            "mmd -i " + img + " ::/pics; " + mtools + "mcopy -i " + img +
            " good.jpg kept.jpg wiped.jpg lost.jpg notes.zip fake.png note.txt ::/pics/; " + mtools + "mdel -i " + img +
            " ::/pics/kept.jpg ::/pics/wiped.jpg ::/pics/lost.jpg";
        const auto made = runCommand(make);
        ASSERT_EQ(made.exitCode, 0) << made.err;

        // The deleted files' clusters, as later writes leave them: one
        // sector in the middle of a photo's picture zeroed, another photo's
        // every sector taken by other data.
        Bytes bytes = test::readFile(image);
        const Bytes plasma = test::readFile(sample("plasma.jpg"));
        const std::size_t wiped = findOnSector(bytes, plasma);
        ASSERT_LT(wiped, bytes.size());
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(wiped + 15 * 512), 512, 0);
        const Bytes progressive = test::readFile(sample("progressive.jpg"));
        const std::size_t lost = findOnSector(bytes, progressive);
        ASSERT_LT(lost, bytes.size());
        for (std::size_t i = 0; i < 1024; ++i) bytes[lost + i] = static_cast<std::uint8_t>(i * 37 + 11);
        test::writeFile(image, bytes);
    }

    test::TempDir dir;
    const std::string image = dir.file("pics.img");
};

TEST_F(FileCheckCliFixture, LsGivesEveryRowItsCheck) {
    // 8.3 names: a deleted entry lost its first letter.
    const std::map<std::string, std::string> expected{
        {"good.jpg", "intact"},  {"_ept.jpg", "intact"},  {"_iped.jpg", "damaged"},  {"_ost.jpg", "damaged"},
        {"notes.zip", "intact"}, {"fake.png", "damaged"}, {"note.txt", "unchecked"},
    };
    // The Basic and the Deep Search's list alike.
    for (const std::string search : {"", " --deep --fs FAT32"}) {
        SCOPED_TRACE(search);
        const auto listed = runCommand(shellQuote(test::binPath("salvage-cli")) + " --quiet ls " + shellQuote(image) +
                                       search + " Root/pics --json");
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        std::map<std::string, std::string> checks;
        std::map<std::string, bool> deleted;
        const auto json = nlohmann::json::parse(listed.out);
        for (const auto& row : json.at("rows")) {
            const auto name = row.at("Name").get<std::string>();
            checks[name] = row.at("check").get<std::string>();
            deleted[name] = row.at("deleted").get<bool>();
        }
        EXPECT_EQ(checks, expected);
        for (const char* name : {"_ept.jpg", "_iped.jpg", "_ost.jpg"}) EXPECT_TRUE(deleted[name]) << name;
    }

    const auto text =
        runCommand(shellQuote(test::binPath("salvage-cli")) + " --quiet ls " + shellQuote(image) + " Root/pics");
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("D! _iped.jpg"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("D+ _ept.jpg"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(" ? note.txt"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("0 folders, 7 files (3 deleted); 3 intact, 3 damaged, 1 not checked"), std::string::npos)
        << text.out;
}

}  // namespace
}  // namespace salvage
