// Ends of the formats walked element by element, page by page or frame by
// frame: Matroska/WebM, Ogg, MP3, FLAC, ASF, FLV, MPEG program and transport
// streams.

#include <gtest/gtest.h>

#include "formats/carve_samples.h"

namespace salvage::formats {
namespace {

using namespace testing;

TEST(StreamEnds, SamplesEndWhereTheirFormatSays) {
    const struct {
        const char* ext;
        const char* file;
        std::size_t header;
        const char* refined;
        bool closed;  // false: only what follows ends the stream (see expectSampleEnds)
    } cases[] = {
        {"MKV", "sample.mkv", 4, "", true},  {"MKV", "sample.webm", 4, "WEBM", true},
        {"MKV", "live.mkv", 4, "", true},  // Segment and Clusters of unknown size
        {"OGG", "sample.ogg", 0, "", true},  {"MP3", "id3.mp3", 0, "", true},
        {"MP3", "id3v1.mp3", 2, "", true},   {"WMV", "sample.wmv", 30, "", true},
        {"FLV", "sample.flv", 13, "", true}, {"MPG", "sample.mpg", 4, "", false},  // no end code
        {"MTS", "sample.ts", 1, "", false},  {"M2TS", "sample.m2ts", 5, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        expectSampleEnds(c.ext, loadSample(c.file), c.header, c.refined, c.closed);
    }
}

TEST(StreamEnds, FlacIsCheckedButItsEndIsUnknown) {
    const Bytes flac = loadSample("sample.flac");
    EXPECT_EQ(endOf("FLAC", concat(flac, junk(100))).verdict, EndVerdict::Unknown);
    Bytes bad = flac;
    bad[8] = bad[9] = 0;  // minimum block size 0
    EXPECT_EQ(endOf("FLAC", bad).verdict, EndVerdict::NotAFile);
    Bytes notInfo = flac;
    notInfo[4] = 0x03;  // first block a SEEKTABLE
    EXPECT_EQ(endOf("FLAC", notInfo).verdict, EndVerdict::NotAFile);
}

TEST(StreamEnds, OggPagesAreCheckedByTheirCrc) {
    Bytes ogg = loadSample("sample.ogg");
    Bytes first = ogg;
    first[30] ^= 0x20;  // inside the first page
    EXPECT_EQ(endOf("OGG", first).verdict, EndVerdict::NotAFile);
    Bytes later = ogg;
    later[ogg.size() - 10] ^= 0x20;  // inside the last page
    EXPECT_EQ(endOf("OGG", later).verdict, EndVerdict::Unknown);
}

TEST(StreamEnds, Mp3FramesThatDoNotChainAreNoFile) {
    // One valid MPEG-1 layer III header (128 kbit/s, 44.1 kHz: 417 bytes),
    // then junk where the second frame should start.
    Bytes one{0xFF, 0xFB, 0x90, 0x00};
    one.resize(417, 0x55);
    EXPECT_EQ(endOf("MP3", concat(one, junk(2000))).verdict, EndVerdict::NotAFile);
    // An ID3v2 tag with a size byte that is not syncsafe.
    Bytes tag{'I', 'D', '3', 3, 0, 0, 0, 0, 0x81, 0};
    EXPECT_EQ(endOf("MP3", concat(tag, junk(2000))).verdict, EndVerdict::NotAFile);
}

TEST(StreamEnds, MatroskaSegmentPastTheLimitIsUnknown) {
    Bytes mkv = loadSample("sample.mkv");
    const Bytes cut(mkv.begin(), mkv.begin() + static_cast<std::ptrdiff_t>(mkv.size() / 2));
    const FileEnd end = endOf("MKV", cut);
    EXPECT_EQ(end.verdict, EndVerdict::Unknown);
    EXPECT_EQ(end.refinedExtension, "");  // a matroska DocType names the generic type
}

}  // namespace
}  // namespace salvage::formats
