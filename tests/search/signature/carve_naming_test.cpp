// Names by date and the folding of equal files: a camera model from the
// disk made safe for a name, the dated name and folder, the counter, and a
// duplicate told by its bytes, not only by its size and hash.

#include "search/signature/carve_naming.h"

#include <gtest/gtest.h>

#include "search/signature/duplicate_fold.h"
#include "support/test_support.h"

namespace salvage::search::signature {
namespace {

TEST(CarveNaming, ModelsFromTheDiskBecomeSafeNameParts) {
    const struct {
        std::string raw;
        std::string safe;
    } cases[] = {
        {"Canon EOS 80D", "Canon EOS 80D"},
        {"  NIKON D750   ", "NIKON D750"},
        {"DSC/RX100", "DSC-RX100"},
        {"..\\..\\etc", "-.-etc"},
        {"../../x", "-.-x"},
        {"..", ""},
        {"...", ""},
        {std::string("A\0B", 3), "A_B"},
        {"Cam\x01\x1b[31m\x7f", "Cam__[31m_"},
        {"caf\xc3\xa9", "caf__"},
        {"a:b*c?d\"e<f>g|h", "a-b-c-d-e-f-g-h"},
        {"tab\there   and  there", "tab_here and there"},
        {std::string(200, 'x'), std::string(kMaxModelChars, 'x')},
        {std::string(47, 'x') + "  .y", std::string(47, 'x')},
    };
    for (const auto& c : cases) {
        const std::string got = safeNamePart(c.raw);
        EXPECT_EQ(got, c.safe) << c.raw;
        EXPECT_EQ(got.find('/'), std::string::npos);
        EXPECT_EQ(got.find(".."), std::string::npos);
        EXPECT_LE(got.size(), kMaxModelChars);
    }
}

TEST(CarveNaming, DatedNamesFoldersAndCounters) {
    const formats::MediaDate d{2019, 6, 14, 15, 2, 33, false};
    const DatedName withModel = datedName(d, "Canon EOS 80D", "JPG");
    EXPECT_EQ(withModel.folder, "2019/2019-06");
    EXPECT_EQ(numberedName(withModel, 1), "2019-06-14_15-02-33_Canon EOS 80D.jpg");
    EXPECT_EQ(numberedName(withModel, 2), "2019-06-14_15-02-33_Canon EOS 80D_2.jpg");
    EXPECT_EQ(numberedName(datedName({2001, 1, 2, 3, 4, 5, true}, " / ", "MP4"), 1), "2001-01-02_03-04-05_-.mp4");
    EXPECT_EQ(numberedName(datedName({2001, 1, 2, 3, 4, 5, true}, "", "MP4"), 1), "2001-01-02_03-04-05.mp4");
    // The movie header's time is UTC.
    EXPECT_EQ(timeOf({1970, 1, 2, 0, 0, 0, true}), 86400);
}

TEST(DuplicateFold, EqualBytesFoldDifferentBytesDoNot) {
    test::TempDir dir;
    const std::vector<std::uint8_t> a(3000, 0x41);
    std::vector<std::uint8_t> b = a;
    b[2999] = 0x42;
    test::writeFile(dir.file("a"), a);
    test::writeFile(dir.file("a2"), a);
    test::writeFile(dir.file("b"), b);
    test::writeFile(dir.file("short"), std::vector<std::uint8_t>(a.begin(), a.end() - 1));
    const auto hashOf = [](const std::vector<std::uint8_t>& bytes) {
        ContentHash h;
        // Fed in pieces, as a carve writes.
        h.add(bytes.data(), 1000);
        h.add(bytes.data() + 1000, bytes.size() - 1000);
        return h.value();
    };
    ContentHash whole;
    whole.add(a.data(), a.size());
    EXPECT_EQ(whole.value(), hashOf(a));
    EXPECT_NE(hashOf(a), hashOf(b));

    DuplicateIndex index;
    index.add(dir.file("a"), a.size(), hashOf(a));
    EXPECT_EQ(index.equalTo(dir.file("a2"), a.size(), hashOf(a)), std::filesystem::path(dir.file("a")));
    // Same size and (forced) same hash, other bytes: not a duplicate.
    EXPECT_FALSE(index.equalTo(dir.file("b"), b.size(), hashOf(a)));
    EXPECT_FALSE(index.equalTo(dir.file("b"), b.size(), hashOf(b)));
    EXPECT_FALSE(index.equalTo(dir.file("short"), a.size(), hashOf(a)));
    EXPECT_FALSE(sameBytes(dir.file("a"), dir.file("missing")));
}

}  // namespace
}  // namespace salvage::search::signature
