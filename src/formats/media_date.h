#pragma once
// When a photo or a clip was taken, read from its own bytes: Exif in a JPEG's
// APP1 segment or in a TIFF-based file (camera raws with a TIFF header),
// DateTimeOriginal else DateTime, with the camera model; the creation time of
// an MP4/MOV movie header; a PNG's tIME chunk. The format is told by the
// file's first bytes, not by its name.

#include <cstdint>
#include <optional>
#include <string>

#include "formats/byte_source.h"

namespace salvage::formats {

// A calendar date and time as the file records it: Exif and PNG give the
// camera's local time, the movie header UTC.
struct MediaDate {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool utc = false;

    friend bool operator==(const MediaDate&, const MediaDate&) = default;
};

// Whether the fields make a real date and time from 1900 to 2199: month 1-12,
// a day the month has, 00:00:00 to 23:59:59. Year 0, month 13 and the all-zero
// placeholder are no date.
bool isValidMediaDate(const MediaDate& date);

struct MediaInfo {
    std::optional<MediaDate> taken;
    // The camera model as Exif stores it (NULs and trailing blanks removed;
    // otherwise raw bytes from the disk: make it safe before it names a file).
    std::string model;
};

// Reads the date (and model) of the file whose bytes `source` gives from
// offset 0, at most `size` of them. Nothing found, a damaged structure or an
// invalid date: no `taken`.
MediaInfo readMediaInfo(ByteSource& source, std::uint64_t size);

// The readers on their own, each on a reader over the whole file.
MediaInfo readJpegExif(ByteReader& r);
// Exif in a TIFF structure whose header lies at `tiffStart`, its offsets
// counted from there and bounded by `tiffEnd`.
MediaInfo readTiffExif(ByteReader& r, std::uint64_t tiffStart, std::uint64_t tiffEnd);
std::optional<MediaDate> readMovieCreation(ByteReader& r);
std::optional<MediaDate> readPngTime(ByteReader& r);

// "2019-06-14 15:02:33".
std::string mediaDateText(const MediaDate& date);

// The date of `seconds` after 1904-01-01 00:00:00 (the movie header's epoch).
MediaDate dateFrom1904(std::uint64_t seconds);

}  // namespace salvage::formats
