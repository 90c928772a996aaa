// JPEG ends: marker walk, scans, thumbnails inside APP1, false headers.

#include <gtest/gtest.h>

#include "search/signature/file_ends/carve_samples.h"

namespace salvage::search::signature {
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
}  // namespace salvage::search::signature
