// ISO base media ends: boxes to the end of moov/mdat whatever their order,
// brands naming the type, hostile box sizes.

#include <gtest/gtest.h>

#include "formats/carve_samples.h"

namespace salvage::formats {
namespace {

using namespace testing;

// Writes the most significant byte first, so 0x7FFFFFFF lands as 7F FF FF FF. The caller must
// leave four bytes from `at`, as the index is not checked.
void putBe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The size field counts the 8 header bytes too: a payload of 40 gives a 48-byte box that says 48.
// The type must have four characters, since a longer one would spill into the payload.
Bytes box(std::string_view type, std::size_t payload, std::uint8_t fill = 0x11) {
    Bytes b(8 + payload, fill);
    putBe32(b, 0, static_cast<std::uint32_t>(b.size()));
    std::copy(type.begin(), type.end(), b.begin() + 4);
    return b;
}

// A 20-byte box: the major brand at 8, a zero minor version at 12 and the same brand again at 16
// as the one compatible brand.
Bytes ftyp(std::string_view brand) {
    Bytes b = box("ftyp", 12, 0);
    std::copy(brand.begin(), brand.end(), b.begin() + 8);
    std::copy(brand.begin(), brand.end(), b.begin() + 16);
    return b;
}

TEST(IsoBmffEnd, SamplesEndAfterTheirLastBox) {
    const struct {
        const char* ext;
        const char* file;
        // Empty when there is no other type to name: sample.mov asked for as MP4 gives MOV, but
        // asked for as MOV gives nothing.
        const char* refined;
    } cases[] = {
        {"MP4", "moov_at_end.mp4", ""},  // ftyp free mdat moov
        {"MP4", "faststart.mp4", ""},    // ftyp moov free mdat
        {"MP4", "sample.mov", "MOV"},   {"MOV", "sample.mov", ""},      {"MP4", "sample.3gp", "3GP"},
        {"MP4", "sample.m4a", "M4A"},   {"MP4", "sample.heic", "HEIC"},  // ftyp meta mdat, no moov
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        expectSampleEnds(c.ext, loadSample(c.file), 0, c.refined);
    }
}

TEST(IsoBmffEnd, BrandsNameTheType) {
    const struct {
        const char* brand;
        // A brand that is not recognised, such as "zzzz", still ends Complete and just leaves the
        // extension as asked.
        const char* refined;
    } cases[] = {{"M4V ", "M4V"}, {"crx ", "CR3"}, {"qt  ", "MOV"}, {"3g2a", "3GP"}, {"isom", ""}, {"zzzz", ""}};
    for (const auto& c : cases) {
        // 20 + 48 + 108 = 176 bytes; the junk added after them means the length has to come from
        // the boxes, not from the end of the data.
        const Bytes file = concat(concat(ftyp(c.brand), box("moov", 40)), box("mdat", 100));
        const FileEnd end = endOf("MP4", concat(file, junk(64)));
        EXPECT_EQ(end.verdict, EndVerdict::Complete) << c.brand;
        EXPECT_EQ(end.length, file.size()) << c.brand;
        EXPECT_EQ(end.refinedExtension, c.refined) << c.brand;
    }
}

TEST(IsoBmffEnd, StillImagesEndAfterTheirMetaBox) {
    for (const char* brand : {"heic", "mif1", "avif"}) {
        const Bytes file = concat(concat(ftyp(brand), box("meta", 60)), box("mdat", 30));
        const FileEnd end = endOf("HEIC", concat(file, junk(64)));
        EXPECT_EQ(end.verdict, EndVerdict::Complete) << brand;
        EXPECT_EQ(end.length, file.size()) << brand;
    }
}

TEST(IsoBmffEnd, HostileAndUnfinishedBoxes) {
    // These 68 bytes are well formed, so in the cases built on them the verdict depends on what
    // follows.
    const Bytes head = concat(ftyp("isom"), box("moov", 40));
    Bytes zeroSize = box("mdat", 100);
    putBe32(zeroSize, 0, 0);  // "to the end of the file"
    Bytes pastLimit = box("mdat", 100);
    putBe32(pastLimit, 0, 0x7FFFFFFF);
    Bytes tooSmall = box("mdat", 100);
    // Less than the 8 bytes of the box's own header, so a step of this size would land inside it.
    putBe32(tooSmall, 0, 4);
    // A 64-bit size that wraps around when added to the offset.
    Bytes huge = box("mdat", 100);
    putBe32(huge, 0, 1);
    putBe32(huge, 8, 0xFFFFFFFF);
    putBe32(huge, 12, 0xFFFFFF00);
    const struct {
        const char* what;
        Bytes bytes;
        // NotAFile goes with a bad start, where ftyp is absent or malformed; once ftyp has passed,
        // a later box that fails gives Unknown.
        EndVerdict verdict;
    } cases[] = {
        {"mdat of size 0", concat(head, zeroSize), EndVerdict::Unknown},
        {"mdat past the limit", concat(head, pastLimit), EndVerdict::Unknown},
        {"mdat of size 4", concat(head, tooSmall), EndVerdict::Unknown},
        {"mdat of a huge 64-bit size", concat(head, huge), EndVerdict::Unknown},
        {"moov alone", concat(head, junk(64)), EndVerdict::Unknown},
        {"junk instead of ftyp", junk(256), EndVerdict::NotAFile},
        {"ftyp of size 12", concat(Bytes{0, 0, 0, 12, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'}, junk(64)),
         EndVerdict::NotAFile},
        {"ftyp with a binary brand", concat(Bytes{0, 0, 0, 16, 'f', 't', 'y', 'p', 1, 2, 3, 4}, junk(64)),
         EndVerdict::NotAFile},
    };
    for (const auto& c : cases) {
        // Comparing names makes a failure print words, and the std::string makes it a comparison
        // of text.
        EXPECT_EQ(verdictName(endOf("MP4", c.bytes).verdict), std::string(verdictName(c.verdict))) << c.what;
    }
}

TEST(IsoBmffEnd, SixtyFourBitSizesAndFragmentsAreWalked) {
    Bytes large = box("mdat", 100);
    // Size 1 says the real size is the 64-bit number after the type. It overwrites the first 8
    // payload bytes, so the box stays 108 bytes long and the low word says 108.
    putBe32(large, 0, 1);
    putBe32(large, 8, 0);
    putBe32(large, 12, static_cast<std::uint32_t>(large.size()));
    // 20 + 48 + 38 + 108 + 28 = 242 bytes. A walk that stopped at mdat would report 214 and lose
    // mfra.
    const Bytes file =
        concat(concat(concat(concat(ftyp("iso5"), box("moov", 40)), box("moof", 30)), large), box("mfra", 20));
    // Zeros after the last box read as a box of size 0 with no type; they must neither extend the
    // file nor spoil the Complete verdict.
    const FileEnd end = endOf("MP4", concat(file, Bytes(1024, 0)));
    EXPECT_EQ(end.verdict, EndVerdict::Complete);
    EXPECT_EQ(end.length, file.size());
}

}  // namespace
}  // namespace salvage::formats
