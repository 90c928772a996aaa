// PNG, GIF, BMP and RIFF (WAV, AVI, WEBP) ends.

#include <gtest/gtest.h>

#include "formats/carve_samples.h"

namespace salvage::formats {
namespace {

using namespace testing;

TEST(ImageEnds, SamplesEndWhereTheirFormatSays) {
    const struct {
        const char* ext;
        const char* file;
        std::size_t header;  // bytes kept before junk for the NotAFile check
        const char* refined;
    } cases[] = {
        {"PNG", "sample.png", 8, ""},    {"GIF", "frame1.gif", 13, ""},   {"GIF", "animated.gif", 13, ""},
        {"BMP", "sample.bmp", 2, ""},    {"WAV", "sample.wav", 12, ""},   {"AVI", "sample.avi", 12, ""},
        {"WEBP", "sample.webp", 12, ""}, {"AVI", "sample.wav", 0, "WAV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        expectSampleEnds(c.ext, loadSample(c.file), c.header, c.refined);
    }
}

void putBe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

TEST(ImageEnds, APngChunkWithABadCrcBreaksTheWalk) {
    Bytes png = loadSample("sample.png");
    // The byte after IHDR's CRC starts the second chunk's length: change a
    // byte inside the first chunk's data instead, so only the CRC tells.
    png[16] ^= 0x01;  // IHDR width
    EXPECT_EQ(endOf("PNG", png).verdict, EndVerdict::NotAFile);

    Bytes later = loadSample("sample.png");
    const std::size_t second = 8 + 25;  // after IHDR
    later[second + 8] ^= 0x40;          // first data byte of the second chunk
    EXPECT_EQ(endOf("PNG", later).verdict, EndVerdict::Unknown);
}

TEST(ImageEnds, AChunkLengthPastTheLimitIsUnknown) {
    Bytes png = loadSample("sample.png");
    const std::size_t second = 8 + 25;
    putBe32(png, second, 0x7FFFFFF0);
    EXPECT_EQ(endOf("PNG", png).verdict, EndVerdict::Unknown);
}

TEST(ImageEnds, ABmpSizeFieldTooSmallForItsPixelsIsNotBelieved) {
    Bytes bmp = loadSample("sample.bmp");
    bmp[2] = 60;  // file size 60 + ..: below offset + rows
    bmp[3] = bmp[4] = bmp[5] = 0;
    EXPECT_NE(endOf("BMP", concat(bmp, junk(100))).verdict, EndVerdict::Complete);
    Bytes big = loadSample("sample.bmp");
    big[5] = 0x40;  // a gigabyte: past the limit
    EXPECT_EQ(endOf("BMP", big).verdict, EndVerdict::Unknown);
}

TEST(ImageEnds, ARiffWithoutItsSizeIsUnknownNotFalse) {
    // A recording whose writer never came back to fill in the sizes.
    Bytes wav = loadSample("sample.wav");
    wav[4] = wav[5] = wav[6] = wav[7] = 0;
    const FileEnd end = endOf("WAV", concat(wav, junk(200)));
    EXPECT_EQ(end.verdict, EndVerdict::Unknown);
}

TEST(ImageEnds, OpenDmlContinuationsBelongToTheAvi) {
    const Bytes avi = loadSample("sample.avi");
    Bytes avix{'R', 'I', 'F', 'F', 16, 0, 0, 0, 'A', 'V', 'I', 'X', 'J', 'U', 'N', 'K', 4, 0, 0, 0, 1, 2, 3, 4};
    const Bytes both = concat(avi, avix);
    const FileEnd end = endOf("AVI", concat(both, junk(300)));
    EXPECT_EQ(end.verdict, EndVerdict::Complete);
    EXPECT_EQ(end.length, both.size());
}

}  // namespace
}  // namespace salvage::formats
