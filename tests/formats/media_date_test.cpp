// The date readers on files the real tools wrote (tests/fixtures/
// make_dated_card.sh), and on those files patched where a date is invalid,
// a structure is damaged or the file is cut short.

#include "formats/media_date.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace salvage::formats {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes loadDated(const std::string& name) {
    const std::string path = std::string(SALVAGE_SOURCE_DIR) + "/tests/fixtures/dated_samples/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing sample " << path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

MediaInfo infoOf(const Bytes& bytes) {
    MemoryByteSource source(bytes);
    return readMediaInfo(source, bytes.size());
}

std::string text(const std::optional<MediaDate>& d) {
    if (!d) return "none";
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", d->year, d->month, d->day, d->hour, d->minute,
                  d->second);
    return out;
}

// Replaces the first occurrence of `from` (same length as `to`).
void patch(Bytes& bytes, std::string_view from, std::string_view to) {
    ASSERT_EQ(from.size(), to.size());
    const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    ASSERT_NE(at, bytes.end()) << from;
    std::copy(to.begin(), to.end(), at);
}

TEST(MediaDate, ReadsTheDateEachToolWrote) {
    const struct {
        const char* sample;
        const char* taken;
        const char* model;
    } cases[] = {
        // DateTimeOriginal wins over IFD0's DateTime (2019-07-01).
        {"exif_original.jpg", "2019-06-14 15:02:33", "Canon EOS 80D"},
        // Little-endian, DateTime only, blanks around the model trimmed.
        {"exif_intel_thumbnail.jpg", "2018-12-24 18:30:00", "DSC/RX100"},
        {"exif_nikon.tif", "2017-05-06 07:08:09", "NIKON D750"},
        {"time_chunk.png", "2018-03-04 05:06:07", ""},
        // The movie header lies after the media data.
        {"created.mp4", "2020-08-01 10:20:30", ""},
    };
    for (const auto& c : cases) {
        const MediaInfo info = infoOf(loadDated(c.sample));
        EXPECT_EQ(text(info.taken), c.taken) << c.sample;
        EXPECT_EQ(info.model, c.model) << c.sample;
    }
}

TEST(MediaDate, InvalidExifDatesAreNoDate) {
    const std::string original = "2019:06:14 15:02:33";
    const std::string modified = "2019:07:01 08:00:00";
    for (const char* bad : {"    :  :     :  :  ", "0000:00:00 00:00:00", "2019:13:14 15:02:33", "2019:02:29 15:02:33",
                            "2019:06:31 15:02:33", "2019:06:14 24:00:00", "2019:06:14 15:60:00", "0000:06:14 15:02:33",
                            "2019/06/14 15:02:33"}) {
        // A bad DateTimeOriginal falls back to DateTime; both bad: no date.
        Bytes bytes = loadDated("exif_original.jpg");
        patch(bytes, original, bad);
        EXPECT_EQ(text(infoOf(bytes).taken), "2019-07-01 08:00:00") << bad;
        patch(bytes, modified, bad);
        const MediaInfo info = infoOf(bytes);
        EXPECT_EQ(text(info.taken), "none") << bad;
        EXPECT_EQ(info.model, "Canon EOS 80D") << bad;
    }
    // A leap day is a date.
    Bytes bytes = loadDated("exif_original.jpg");
    patch(bytes, original, "2020:02:29 00:00:00");
    EXPECT_EQ(text(infoOf(bytes).taken), "2020-02-29 00:00:00");
}

TEST(MediaDate, DamagedExifStructureIsSkipped) {
    const Bytes good = loadDated("exif_original.jpg");
    // The TIFF header follows "Exif\0\0"; its IFD0 offset is at +4.
    const auto exif = std::search(good.begin(), good.end(), "Exif", "Exif" + 4) - good.begin();
    const std::size_t tiff = static_cast<std::size_t>(exif) + 6;
    // The segment's length stands before "Exif"; the TIFF structure takes
    // what follows "Exif\0\0" in it. An IFD0 at its last two bytes has its
    // count there but no room for the entries.
    const std::uint32_t tiffBytes = ((good[tiff - 8] << 8) | good[tiff - 7]) - 2 - 6;
    const std::uint32_t lastTwo = tiffBytes - 2;
    const struct {
        const char* what;
        std::size_t at;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"byte order", tiff, {'X', 'X'}},
        {"magic", tiff + 2, {0, 43}},
        {"IFD0 past the segment", tiff + 4, {0x7F, 0xFF, 0xFF, 0xF0}},
        {"IFD0 at the segment's last two bytes",
         tiff + 4,
         {0, 0, static_cast<std::uint8_t>(lastTwo >> 8), static_cast<std::uint8_t>(lastTwo)}},
    };
    for (const auto& c : cases) {
        Bytes bytes = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.at));
        EXPECT_EQ(text(infoOf(bytes).taken), "none") << c.what;
    }
    // An entry count past the segment's end.
    Bytes bytes = good;
    const std::uint32_t ifd0 =
        (std::uint32_t{good[tiff + 4]} << 24) | (good[tiff + 5] << 16) | (good[tiff + 6] << 8) | good[tiff + 7];
    bytes[tiff + ifd0] = 0x03;
    bytes[tiff + ifd0 + 1] = 0xE7;
    EXPECT_EQ(text(infoOf(bytes).taken), "none");
}

TEST(MediaDate, PngTimeChunkIsCheckedByItsCrc) {
    const Bytes good = loadDated("time_chunk.png");
    const auto at = static_cast<std::size_t>(std::search(good.begin(), good.end(), "tIME", "tIME" + 4) - good.begin());
    const auto withTime = [&](std::initializer_list<std::uint8_t> fields, bool fixCrc) {
        Bytes bytes = good;
        std::copy(fields.begin(), fields.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
        if (fixCrc) {
            const auto crc = static_cast<std::uint32_t>(crc32(0, bytes.data() + at, 11));
            for (int i = 0; i < 4; ++i) bytes[at + 11 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        }
        return text(infoOf(bytes).taken);
    };
    EXPECT_EQ(withTime({0x07, 0xE4, 2, 29, 23, 59, 58}, true), "2020-02-29 23:59:58");
    EXPECT_EQ(withTime({0x07, 0xE4, 2, 29, 23, 59, 58}, false), "none");  // CRC of the old fields
    EXPECT_EQ(withTime({0x07, 0xE4, 13, 1, 0, 0, 0}, true), "none");
    EXPECT_EQ(withTime({0, 0, 0, 0, 0, 0, 0}, true), "none");
    EXPECT_EQ(withTime({0x07, 0xE4, 6, 1, 12, 0, 61}, true), "none");
}

TEST(MediaDate, MovieHeaderTimes) {
    const Bytes good = loadDated("created.mp4");
    const auto mvhd =
        static_cast<std::size_t>(std::search(good.begin(), good.end(), "mvhd", "mvhd" + 4) - good.begin());
    // Creation time 0 (an unset clock) and times before 1970 are no date.
    for (const std::uint32_t seconds : {0u, 2082844799u}) {
        Bytes bytes = good;
        for (int i = 0; i < 4; ++i) bytes[mvhd + 8 + i] = static_cast<std::uint8_t>(seconds >> (24 - 8 * i));
        EXPECT_EQ(text(infoOf(bytes).taken), "none") << seconds;
    }
    // A version 1 header: 64-bit times, built in front of the sample's
    // own boxes (ftyp, then a moov that holds only it).
    Bytes v1 = {0,   0,   0, 8, 'f', 't', 'y', 'p', 0,   0,   0, 44, 'm', 'o',
                'o', 'v', 0, 0, 0,   36,  'm', 'v', 'h', 'd', 1, 0,  0,   0};
    const std::uint64_t seconds = 6190387200;  // 2100-03-01
    for (int i = 0; i < 8; ++i) v1.push_back(static_cast<std::uint8_t>(seconds >> (56 - 8 * i)));
    v1.resize(8 + 44, 0);
    EXPECT_EQ(text(infoOf(v1).taken), "2100-03-01 00:00:00");
    // The same with a box size that runs past the file.
    v1[11] = 200;
    EXPECT_EQ(text(infoOf(v1).taken), "none");
}

TEST(MediaDate, CutShortGivesTheDateOrNone) {
    for (const char* sample :
         {"exif_original.jpg", "exif_intel_thumbnail.jpg", "exif_nikon.tif", "time_chunk.png", "created.mp4"}) {
        const Bytes whole = loadDated(sample);
        const std::string expected = text(infoOf(whole).taken);
        for (std::size_t keep = 0; keep < whole.size(); keep += 7) {
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
            const std::string got = text(infoOf(cut).taken);
            EXPECT_TRUE(got == expected || got == "none") << sample << " cut to " << keep << ": " << got;
        }
    }
}

TEST(MediaDate, From1904) {
    const struct {
        std::uint64_t seconds;
        const char* date;
    } cases[] = {
        {0, "1904-01-01 00:00:00"},
        {2082844800, "1970-01-01 00:00:00"},
        {3034713599, "2000-02-29 23:59:59"},
        {6190387200, "2100-03-01 00:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(dateFrom1904(c.seconds)), c.date) << c.seconds;
}

}  // namespace
}  // namespace salvage::formats
