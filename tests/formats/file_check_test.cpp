// The check of a listed file's bytes: every intact sample of a checked type
// comes out intact, damage of each kind a disk does to a file (cut short,
// sectors zeroed or taken by other data, a lost central directory, an
// unreadable stretch) comes out damaged, and types without a reliable rule
// stay unchecked.

#include "formats/file_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "formats/carve_samples.h"
#include "formats/file_end.h"

namespace salvage::formats {
namespace {

using namespace testing;

// Size is the length the listing claims and may differ from what the source holds; a case below
// lists a JPEG 2048 bytes longer than its data.
FileCheck check(const std::string& name, const Bytes& bytes, std::uint64_t size) {
    MemoryByteSource source(bytes);
    return checkFileBytes(name, source, size);
}
// For files whose listed size is right: the size is the number of bytes given.
FileCheck check(const std::string& name, const Bytes& bytes) { return check(name, bytes, bytes.size()); }

// Turns the verdict into its name, so that the tables can hold plain words and a failure prints
// them.
std::string text(FileCheck c) { return std::string(fileCheckName(c)); }

// `bytes` with `count` bytes from `at` replaced by `with` (repeated).
Bytes overwritten(Bytes bytes, std::size_t at, std::size_t count, const Bytes& with) {
    // Stops at the end of the bytes, so the length never changes and a count that is too large
    // means "to the end": zeroed(zip, central, zip.size()) clears everything from the directory
    // on. The pattern must hold at least one byte, as its size is the divisor of the index.
    for (std::size_t i = 0; i < count && at + i < bytes.size(); ++i) bytes[at + i] = with[i % with.size()];
    return bytes;
}
Bytes zeroed(Bytes bytes, std::size_t at, std::size_t count) { return overwritten(std::move(bytes), at, count, {0}); }
// Unlike overwritten, this does not clip: keep must not exceed the size.
Bytes cut(const Bytes& bytes, std::size_t keep) { return Bytes(bytes.begin(), bytes.begin() + keep); }

// Guards against false alarms, so each sample is listed at its exact size. The type comes from the
// name: nikon.tif is intact here, while the same bytes named raw.NEF stay unchecked in the last
// test.
TEST(FileCheck, EveryIntactSampleOfACheckedTypeIsIntact) {
    for (const char* name : {"baseline.jpg",
                             "progressive.jpg",
                             "restart.jpg",
                             "exif_thumbnail.jpg",
                             "plasma.jpg",
                             "flat_optimized.jpg",
                             "sample.png",
                             "frame1.gif",
                             "animated.gif",
                             "sample.bmp",
                             "sample.tif",
                             "two_pages.tif",
                             "dng.tif",
                             "nikon.tif",
                             "sample.psd",
                             "sample.webp",
                             "sample.heic",
                             "sample.avi",
                             "sample.wav",
                             "faststart.mp4",
                             "moov_at_end.mp4",
                             "sample.mov",
                             "sample.3gp",
                             "sample.m4a",
                             "sample.mkv",
                             "live.mkv",
                             "sample.webm",
                             "sample.wmv",
                             "sample.flv",
                             "sample.mpg",
                             "sample.m2ts",
                             "sample.ogg",
                             "id3.mp3",
                             "id3v1.mp3",
                             "sample.pdf",
                             "sample.rtf",
                             "sample.xml",
                             "sample.doc",
                             "sample.xls",
                             "sample.zip",
                             "commented.zip",
                             "streamed.zip",
                             "streamed_lookalike.zip",
                             "streamed_zip64.zip",
                             "zip64.zip",
                             "sample.docx",
                             "sample.ods",
                             "sample.7z",
                             "sample.gz",
                             "two_members.gz",
                             "sample.sqlite"}) {
        const Bytes sample = loadSample(name);
        // An empty file would come out unchecked and add a second, misleading failure.
        if (sample.empty()) continue;  // reported by loadSample
        EXPECT_TRUE(checksFileName(name)) << name;
        EXPECT_EQ(text(check(name, sample)), "intact") << name;
        // The name's case does not matter.
        std::string upperName(name);
        // Raises the whole name, extension included, as camera cards often list files that way.
        std::transform(upperName.begin(), upperName.end(), upperName.begin(), ::toupper);
        EXPECT_EQ(text(check(upperName, sample)), "intact") << upperName;
    }
}

// Each row starts from a sample that is intact when whole, so the verdict can come only from the
// damage done to it or from the wrong listed size.
TEST(FileCheck, DamagedFilesOfEachKind) {
    const Bytes plasma = loadSample("plasma.jpg");
    const Bytes flat = loadSample("flat_optimized.jpg");
    const Bytes png = loadSample("sample.png");
    const Bytes zip = loadSample("sample.zip");
    const Bytes docx = loadSample("sample.docx");
    const Bytes pdf = loadSample("sample.pdf");
    const Bytes mp4 = loadSample("faststart.mp4");
    const Bytes gif = loadSample("animated.gif");
    // The rows below overwrite sectors up to the sixteenth, that is bytes up to 8192; the 10240
    // asked for here keep that damage inside the file, with data after it.
    ASSERT_GT(plasma.size(), 20u * 512);
    // The central directory's first entry: what a lost directory leaves behind.
    const auto centralOf = [](const Bytes& b) {
        const auto it = std::search(b.begin(), b.end(), std::begin("PK\x01\x02"), std::end("PK\x01\x02") - 1);
        // When no entry is found this is the full size, which the assertion on the ZIP's offset
        // catches before a row could damage nothing.
        return static_cast<std::size_t>(it - b.begin());
    };
    const std::size_t central = centralOf(zip);
    ASSERT_LT(central, zip.size());
    // A byte inside the PNG's first IDAT chunk's data (after signature and IHDR).
    const std::size_t idat = static_cast<std::size_t>(
        std::search(png.begin(), png.end(), std::begin("IDAT"), std::end("IDAT") - 1) - png.begin());
    // The row below flips a bit at idat + 6, the third data byte after the four-letter chunk type.
    // The bound also fails when no IDAT was found, since the offset is then the file's size.
    ASSERT_LT(idat + 8, png.size());

    // Dividing by 512 and multiplying again rounds down to a sector start: a file of 10300 bytes
    // would be cut to 10240. The row that loses its last sector thus needs a sample that does not
    // end on a sector boundary. Cutting 12 bytes off the PNG removes exactly its closing IEND
    // chunk: length, type and CRC of four bytes each.
    const struct {
        const char* what;
        const char* name;
        Bytes bytes;
        std::uint64_t size;
    } cases[] = {
        {"a JPEG cut short", "plasma.jpg", cut(plasma, plasma.size() * 3 / 5), plasma.size() * 3 / 5},
        {"a JPEG that lost its last sector", "plasma.jpg", cut(plasma, plasma.size() / 512 * 512),
         plasma.size() / 512 * 512},
        {"a JPEG listed longer than its data", "plasma.jpg", plasma, plasma.size() + 2048},
        {"a JPEG whose middle sector was overwritten by zeros", "plasma.jpg", zeroed(plasma, 15 * 512, 512),
         plasma.size()},
        {"a JPEG whose middle sectors hold another file's data", "plasma.jpg",
         overwritten(plasma, 12 * 512, 4 * 512, junk(2048)), plasma.size()},
        {"a JPEG whose middle holds another JPEG's sectors", "plasma.jpg",
         overwritten(plasma, 10 * 512, 4 * 512, Bytes(flat.begin() + 2048, flat.begin() + 4096)), plasma.size()},
        {"a flat JPEG whose one sector of picture was zeroed", "flat.jpg",
         zeroed(flat, (flat.size() / 2) / 512 * 512, 512), flat.size()},
        {"an all-zero photo", "IMG_0001.JPG", Bytes(64 * 1024, 0), 64 * 1024},
        {"an all-zero PNG", "shot.png", Bytes(4096, 0), 4096},
        {"a JPEG whose first sector was overwritten", "plasma.jpg", zeroed(plasma, 0, 512), plasma.size()},
        {"a PNG with a bad CRC", "sample.png",
         overwritten(png, idat + 6, 1, {static_cast<std::uint8_t>(png[idat + 6] ^ 0x40)}), png.size()},
        {"a PNG cut short", "sample.png", cut(png, png.size() - 12), png.size() - 12},
        {"a ZIP whose central directory is gone (zeros)", "sample.zip", zeroed(zip, central, zip.size()), zip.size()},
        {"a ZIP whose central directory is gone (cut)", "sample.zip", cut(zip, central), central},
        {"a DOCX whose central directory is gone", "report.docx", zeroed(docx, centralOf(docx), docx.size()),
         docx.size()},
        {"a PDF cut short", "sample.pdf", cut(pdf, pdf.size() / 2), pdf.size() / 2},
        {"an MP4 cut short", "faststart.mp4", cut(mp4, mp4.size() - 100), mp4.size() - 100},
        {"a GIF whose frames were zeroed", "animated.gif", zeroed(gif, 40, gif.size()), gif.size()},
    };
    // The row's description is printed on failure because several rows share one file name.
    for (const auto& c : cases) EXPECT_EQ(text(check(c.name, c.bytes, c.size)), "damaged") << c.what;
}

// Pins down the division of work: findFileEnd follows the structure, and checkFileBytes must go
// further and decode the picture.
TEST(FileCheck, TheDecoderFindsWhatTheMarkerWalkCannot) {
    // Zeros between two markers leave the walk of a JPEG whole: only decoding
    // its codes shows that the picture lost a sector.
    const Bytes plasma = loadSample("plasma.jpg");
    // Clears bytes 7680 to 8191. JPEG markers start with 0xFF, so the zeros add none that the walk
    // could stumble over.
    const Bytes hole = zeroed(plasma, 15 * 512, 512);
    // Without this expectation the next one could pass because the walk itself had failed, and
    // would say nothing about the decoder.
    EXPECT_EQ(endOf("JPG", hole).verdict, EndVerdict::Complete);
    EXPECT_EQ(text(check("plasma.jpg", hole)), "damaged");
    // And whole zero sectors alone are no damage: a flat page written with
    // optimised tables holds them intact.
    const Bytes flat = loadSample("flat_optimized.jpg");
    bool zeroSector = false;
    // Looks at whole, aligned sectors only; a shorter tail is left out. Once a zero sector is
    // found the flag stays set.
    for (std::size_t s = 0; s + 512 <= flat.size(); s += 512)
        zeroSector = zeroSector || std::all_of(flat.begin() + s, flat.begin() + s + 512, [](auto b) { return b == 0; });
    // Shows that the sample really holds such a sector; otherwise its intact verdict would not
    // prove that zero sectors are tolerated.
    EXPECT_TRUE(zeroSector);
    EXPECT_EQ(text(check("flat.jpg", flat)), "intact");
}

// A source whose reads fail from `failAt` on, as a disk with a bad sector.
class FailingSource final : public ByteSource {
public:
    FailingSource(const Bytes& bytes, std::uint64_t failAt) : inner_(bytes), failAt_(failAt) {}
    // Serves the bytes before the failing offset and then nothing. With failAt_ at 1024, a read of
    // 512 bytes at 900 delivers at most 124, and one at 1024 delivers none.
    std::size_t read(std::uint64_t offset, std::uint8_t* out, std::size_t size) override {
        // Has to come before the subtraction below, which is unsigned and would wrap to a huge
        // size for an offset past failAt_.
        if (offset >= failAt_) return 0;
        return inner_.read(offset, out, static_cast<std::size_t>(std::min<std::uint64_t>(size, failAt_ - offset)));
    }

private:
    MemoryByteSource inner_;
    std::uint64_t failAt_;
};

// The names cover four formats, each found damaged although its listed size is right and its first
// half reads well.
TEST(FileCheck, AnUnreadableStretchIsDamage) {
    for (const char* name : {"plasma.jpg", "sample.pdf", "sample.zip", "faststart.mp4"}) {
        const Bytes sample = loadSample(name);
        // Reads fail from the sector start at or below the middle: for 10000 bytes that would be
        // 4608.
        FailingSource source(sample, sample.size() / 2 / 512 * 512);
        EXPECT_EQ(text(checkFileBytes(name, source, sample.size())), "damaged") << name;
    }
}

// The listed size includes the added bytes, so all of them can be read. That sets the zero padding
// apart from the earlier JPEG listed longer than its data, where the extra bytes do not exist and
// the verdict is damaged.
TEST(FileCheck, WhatFollowsTheFormatsEnd) {
    const Bytes plasma = loadSample("plasma.jpg");
    const Bytes pdf = loadSample("sample.pdf");
    const struct {
        const char* what;
        const char* name;
        Bytes bytes;
        const char* expected;
    } cases[] = {
        // Padding up to the listed size takes nothing from the file.
        {"zeros", "plasma.jpg", concat(plasma, Bytes(700, 0)), "intact"},
        {"line ends", "sample.pdf", concat(pdf, Bytes{'\r', '\n', '\n'}), "intact"},
        // A trailer or another file's data: not the format's, not known to be damage.
        {"more data", "plasma.jpg", concat(plasma, junk(3000)), "unchecked"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(check(c.name, c.bytes)), c.expected) << c.what;
}

// Unchecked has two causes here: a name whose type has no rule, and a file with nothing in it.
TEST(FileCheck, TypesWithoutAReliableRuleAndEmptyFilesAreUnchecked) {
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"sample.flac", loadSample("sample.flac")},  // its end is never known
        {"sample.html", loadSample("sample.html")},  // a page need not close its tags
        {"notes.txt", Bytes(100, 'a')},
        {"README", Bytes(100, 0)},
        {"photo.jpg", Bytes{}},
        {"raw.NEF", loadSample("nikon.tif")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(check(c.name, c.bytes)), "unchecked") << c.name;
        // Only photo.jpg has a checked type. The name test does not look at the content, so it
        // says yes even though the empty file itself ends up unchecked.
        EXPECT_EQ(checksFileName(c.name), std::string(c.name) == "photo.jpg") << c.name;
    }
}

}  // namespace
}  // namespace salvage::formats
