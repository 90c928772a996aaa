// TIFF ends: IFD chains with their value areas and image data; raws told
// apart by header and tags; loops and lengths past the limit.

#include <gtest/gtest.h>

#include "formats/carve_samples.h"

namespace salvage::formats {
namespace {

using namespace testing;

std::uint32_t le32At(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
           (std::uint32_t{b[at + 3]} << 24);
}
void putLe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint16_t le16At(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

// Offset of the entry with `tag` in the IFD at `ifd`.
std::size_t entryOf(const Bytes& b, std::size_t ifd, std::uint16_t tag) {
    const std::uint16_t n = le16At(b, ifd);
    for (std::size_t i = 0; i < n; ++i)
        if (le16At(b, ifd + 2 + 12 * i) == tag) return ifd + 2 + 12 * i;
    return 0;
}

TEST(TiffEnd, SamplesEndAtTheirFurthestStructure) {
    const struct {
        const char* ext;
        const char* file;
        const char* refined;
    } cases[] = {
        {"TIF", "sample.tif", ""},
        {"TIF", "two_pages.tif", ""},  // an IFD chain with LZW strips
        {"TIF", "nikon.tif", "NEF"},
        {"TIF", "dng.tif", "DNG"},  // an Exif IFD, a DNG version
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        expectSampleEnds(c.ext, loadSample(c.file), 0, c.refined);
    }
}

TEST(TiffEnd, HeadersNameTheRaws) {
    Bytes cr2 = loadSample("sample.tif");
    ASSERT_NE(le32At(cr2, 4), 8u);  // bytes 8.. are pixels, free to mark
    cr2[8] = 'C';
    cr2[9] = 'R';
    cr2[10] = 2;
    EXPECT_EQ(endOf("TIF", concat(cr2, junk(100))).refinedExtension, "CR2");
    Bytes orf = loadSample("sample.tif");
    orf[2] = 'R';
    orf[3] = 'O';
    const FileEnd end = endOf("TIF", concat(orf, junk(100)));
    EXPECT_EQ(end.verdict, EndVerdict::Complete);
    EXPECT_EQ(end.refinedExtension, "ORF");
}

TEST(TiffEnd, LoopsAndOutOfRangeOffsets) {
    const Bytes tif = loadSample("two_pages.tif");
    const std::size_t first = le32At(tif, 4);
    const std::size_t second = le32At(tif, first + 2 + 12 * le16At(tif, first));
    ASSERT_NE(second, 0u);
    const std::size_t secondNext = second + 2 + 12 * le16At(tif, second);
    ASSERT_EQ(le32At(tif, secondNext), 0u);

    Bytes loop = tif;
    putLe32(loop, secondNext, static_cast<std::uint32_t>(first));  // back to the first IFD
    const FileEnd looped = endOf("TIF", concat(loop, junk(300)));
    EXPECT_EQ(looped.verdict, EndVerdict::Complete);
    EXPECT_EQ(looped.length, tif.size());

    Bytes self = tif;
    putLe32(self, secondNext, static_cast<std::uint32_t>(second));  // to itself
    EXPECT_EQ(endOf("TIF", self).length, tif.size());

    Bytes strip = tif;
    const std::size_t counts = entryOf(strip, first, 279);  // StripByteCounts
    ASSERT_NE(counts, 0u);
    ASSERT_EQ(le32At(strip, counts + 4), 1u);  // one strip: the count is in the entry
    putLe32(strip, counts + 8, 0x7FFFFFF0);
    EXPECT_EQ(endOf("TIF", strip).verdict, EndVerdict::Unknown);

    Bytes next = tif;
    putLe32(next, secondNext, 0xFFFFFFF0);  // the chain leaves the file
    EXPECT_EQ(endOf("TIF", next).verdict, EndVerdict::Unknown);

    Bytes bad = tif;
    putLe32(bad, 4, 3);  // first IFD inside the header
    EXPECT_EQ(endOf("TIF", bad).verdict, EndVerdict::NotAFile);
    Bytes zero = tif;
    zero[first] = zero[first + 1] = 0;  // an IFD without entries
    EXPECT_EQ(endOf("TIF", zero).verdict, EndVerdict::NotAFile);
}

TEST(TiffEnd, AnIfdFullOfLinksIsNotFollowedWithoutBound) {
    // 4096 SubIFDs entries of 64 links each, all back to this IFD.
    constexpr std::uint32_t kEntries = 4096;
    const std::uint32_t ifd = 8;
    const std::uint32_t array = ifd + 2 + 12 * kEntries + 4;
    Bytes tif(array + 64 * 4, 0);
    tif[0] = tif[1] = 'I';
    tif[2] = 42;
    putLe32(tif, 4, ifd);
    tif[ifd] = kEntries & 0xFF;
    tif[ifd + 1] = kEntries >> 8;
    for (std::uint32_t i = 0; i < kEntries; ++i) {
        const std::size_t e = ifd + 2 + 12 * i;
        tif[e] = 330 & 0xFF;  // SubIFDs
        tif[e + 1] = 330 >> 8;
        tif[e + 2] = 4;  // LONG
        putLe32(tif, e + 4, 64);
        putLe32(tif, e + 8, array);
    }
    for (std::uint32_t k = 0; k < 64; ++k) putLe32(tif, array + 4 * k, ifd);
    EXPECT_EQ(endOf("TIF", tif).verdict, EndVerdict::Unknown);
}

TEST(TiffEnd, RafEndsAfterItsFurthestBlock) {
    Bytes raf(160, 0);
    const std::string_view magic = "FUJIFILMCCD-RAW 0201FF383501";
    std::copy(magic.begin(), magic.end(), raf.begin());
    auto putBe32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) raf[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    putBe32(84, 120);  // JPEG
    putBe32(88, 20);
    putBe32(92, 140);  // CFA header
    putBe32(96, 4);
    putBe32(100, 144);  // CFA
    putBe32(104, 16);
    FileEnd end = endOf("RAF", concat(raf, junk(100)));
    EXPECT_EQ(end.verdict, EndVerdict::Complete);
    EXPECT_EQ(end.length, 160u);
    putBe32(104, 0x7FFFFFFF);
    EXPECT_EQ(endOf("RAF", raf).verdict, EndVerdict::Unknown);
    putBe32(84, 4);  // inside the header
    EXPECT_EQ(endOf("RAF", raf).verdict, EndVerdict::NotAFile);
}

}  // namespace
}  // namespace salvage::formats
