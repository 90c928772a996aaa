// JPEG ends: marker walk, scans, thumbnails inside APP1, false headers.

#include <gtest/gtest.h>

#include "formats/carve_samples.h"

namespace salvage::formats {
namespace {

using namespace testing;

TEST(JpegEnd, SamplesEndAfterTheirEoi) {
    // baseline: one scan; progressive: several SOS with DHT between them;
    // restart: RSTn markers inside the scan; exif_thumbnail: an APP1 that holds
    // a whole JPEG with its own EOI.
    for (const char* name : {"baseline.jpg", "progressive.jpg", "restart.jpg", "exif_thumbnail.jpg"}) {
        SCOPED_TRACE(name);
        expectSampleEnds("JPG", loadSample(name), 6);  // SOI and the first segment's marker and length
    }
}

TEST(JpegEnd, FillBytesBeforeAMarkerAreSkipped) {
    // FF FF FF DB: a DQT marker preceded by fill bytes, after SOI and inside
    // the scan data before EOI.
    Bytes jpeg = loadSample("baseline.jpg");
    ASSERT_EQ(jpeg[2], 0xFF);
    jpeg.insert(jpeg.begin() + 2, {0xFF, 0xFF});
    jpeg.insert(jpeg.end() - 2, {0xFF, 0xFF, 0xFF});
    const FileEnd end = endOf("JPG", concat(jpeg, junk(100)));
    EXPECT_EQ(end.verdict, EndVerdict::Complete);
    EXPECT_EQ(end.length, jpeg.size());
}

void putLe(Bytes& b, std::size_t at, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A camera JPEG with a Multi-Picture Format segment: SOI, APP2 "MPF\0" with
// an MP index IFD of two entries (this image; a second one at `second`
// bytes from the MP header, `secondSize` long), then the rest of a photo.
Bytes withMpf(const Bytes& photo, std::uint32_t second, std::uint32_t secondSize) {
    Bytes app2(4 + 8 + 2 + 12 + 4 + 32, 0);
    std::copy_n("MPF", 4, app2.begin());
    app2[4] = 'I';
    app2[5] = 'I';
    app2[6] = 0x2A;
    putLe(app2, 8, 8, 4);        // IFD at 8
    putLe(app2, 12, 1, 2);       // one entry
    putLe(app2, 14, 0xB002, 2);  // MPEntry
    putLe(app2, 16, 7, 2);       // UNDEFINED
    putLe(app2, 18, 32, 4);      // two 16-byte entries
    putLe(app2, 22, 26, 4);      // at 26 from the MP header
    const std::size_t entries = 4 + 26;
    putLe(app2, entries + 4, 1000, 4);  // this image (size not used)
    putLe(app2, entries + 16 + 4, secondSize, 4);
    putLe(app2, entries + 16 + 8, second, 4);
    const Bytes head{0xFF,
                     0xD8,
                     0xFF,
                     0xE2,
                     static_cast<std::uint8_t>((app2.size() + 2) >> 8),
                     static_cast<std::uint8_t>(app2.size() + 2)};
    return concat(concat(head, app2), Bytes(photo.begin() + 2, photo.end()));
}

TEST(JpegEnd, MultiPictureImagesAfterTheEoiBelongToTheFile) {
    const Bytes photo = loadSample("baseline.jpg");
    constexpr std::uint32_t kHeaderAt = 10;  // SOI, marker, length, "MPF\0"
    const std::size_t firstSize = withMpf(photo, 0, 0).size();
    const auto offset = static_cast<std::uint32_t>(firstSize - kHeaderAt);
    const auto size = static_cast<std::uint32_t>(photo.size());
    const Bytes both = concat(withMpf(photo, offset, size), photo);

    FileEnd end = endOf("JPG", concat(both, junk(300)));
    EXPECT_EQ(end.verdict, EndVerdict::Complete);
    EXPECT_EQ(end.length, both.size());
    // No SOI where the entry points: only the first image is the file's.
    end = endOf("JPG", concat(withMpf(photo, offset, size), junk(1000)));
    EXPECT_EQ(end.verdict, EndVerdict::Complete);
    EXPECT_EQ(end.length, firstSize);
    // The second image runs past the limit.
    end = endOf("JPG", concat(withMpf(photo, offset, 0x7FFFFFF0), photo));
    EXPECT_EQ(end.verdict, EndVerdict::Unknown);
}

TEST(JpegEnd, BrokenStartsAreNotFiles) {
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"no SOI", {0xFF, 0xD9, 0xFF, 0xE0, 0x00, 0x10}},
        {"data after SOI", {0xFF, 0xD8, 0x12, 0x34, 0x56, 0x78}},
        {"a second SOI", {0xFF, 0xD8, 0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}},
        {"a stuffed zero as marker", {0xFF, 0xD8, 0xFF, 0x00, 0x00, 0x10}},
        {"a segment length below 2", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0x00, 0x00}},
        {"EOI right away", {0xFF, 0xD8, 0xFF, 0xD9}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(endOf("JPG", concat(c.bytes, junk(600))).verdict, EndVerdict::NotAFile) << c.what;
    }
}

TEST(JpegEnd, ASegmentThatRunsPastTheLimitLeavesTheEndUnknown) {
    Bytes jpeg = loadSample("baseline.jpg");
    // The APP0 segment's length claims 0xFFF0 bytes: within the data it is
    // junk, past the limit it is not the file's word.
    jpeg[4] = 0xFF;
    jpeg[5] = 0xF0;
    EXPECT_EQ(endOf("JPG", jpeg).verdict, EndVerdict::Unknown);
}

TEST(JpegEnd, ATruncatedPhotoDoesNotSwallowTheNextOne) {
    const Bytes first = loadSample("progressive.jpg");
    const Bytes second = loadSample("baseline.jpg");
    Bytes cut(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(first.size() / 2));
    const FileEnd end = endOf("JPG", thenAtNextSector(cut, second));
    EXPECT_EQ(end.verdict, EndVerdict::Unknown);
}

}  // namespace
}  // namespace salvage::formats
