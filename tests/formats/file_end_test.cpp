// The dispatcher: which extensions have a rule, and the limits it holds every
// rule to.

#include "formats/file_end.h"

#include <gtest/gtest.h>

#include "formats/carve_samples.h"
#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {
namespace {

using testing::Bytes;
using testing::endOf;
using testing::loadSample;

TEST(FileEndDispatch, KnowsTheExtensionsOfItsTable) {
    // This loop picks up a rule newly added to the table without an edit here, but it cannot
    // notice one that was dropped; the fixed list below does that.
    for (const auto& entry : fileEndRules()) {
        EXPECT_TRUE(hasFileEndRule(entry.extension)) << entry.extension;
    }
    // Every extension the definition files and the carving engine share.
    for (const char* ext :
         {"JPG", "PNG", "GIF",    "BMP", "TIF", "WEBP", "HEIC", "CR2",  "CR3", "NEF",  "ARW", "DNG", "ORF",
          "RW2", "RAF", "PSD",    "MP4", "MOV", "3GP",  "M4V",  "AVI",  "MKV", "WEBM", "MPG", "MTS", "M2TS",
          "WMV", "ASF", "FLV",    "PDF", "ZIP", "DOCX", "XLSX", "PPTX", "ODT", "ODS",  "ODP", "DOC", "XLS",
          "PPT", "RTF", "SQLITE", "MP3", "WAV", "FLAC", "OGG",  "M4A",  "GZ",  "7Z",   "RAR", "XML", "HTML"}) {
        EXPECT_TRUE(hasFileEndRule(ext)) << ext;
    }
    // The lookup ignores case and one leading dot, while an empty extension matches no rule.
    EXPECT_TRUE(hasFileEndRule("jpg"));
    EXPECT_TRUE(hasFileEndRule(".JPG"));
    EXPECT_FALSE(hasFileEndRule("EXE"));
    EXPECT_FALSE(hasFileEndRule(""));
}

TEST(FileEndDispatch, WithoutARuleOrRoomTheEndIsUnknown) {
    const Bytes jpeg = loadSample("baseline.jpg");
    // The bytes are a whole JPEG, so only the missing rule can make this Unknown.
    EXPECT_EQ(endOf("EXE", jpeg).verdict, EndVerdict::Unknown);
    MemoryByteSource source(jpeg);
    // Here the rule exists and the source is full, but a limit of 0 leaves it nothing to read.
    EXPECT_EQ(findFileEnd("JPG", source, 0).verdict, EndVerdict::Unknown);
    // The control: the same bytes under the right extension are Complete at their full size, so
    // neither Unknown above comes from the sample.
    const FileEnd end = endOf("JPG", jpeg);
    EXPECT_EQ(end.verdict, EndVerdict::Complete);
    EXPECT_EQ(end.length, jpeg.size());
}

// Every rule on bytes that are nothing at all: never Complete past the limit,
// never a crash.
TEST(FileEndDispatch, EveryRuleCopesWithEmptyAndZeroBytes) {
    const Bytes zeros(4096, 0);
    const Bytes ones(4096, 0xFF);
    for (const auto& entry : fileEndRules()) {
        // The largest limit equals the buffer size, so these runs never allow more than the source
        // holds; the empty source with limit 1000 covers that case.
        for (const std::uint64_t limit : {std::uint64_t{1}, std::uint64_t{512}, std::uint64_t{4096}}) {
            for (const Bytes* bytes : {&zeros, &ones}) {
                MemoryByteSource source(*bytes);
                const FileEnd end = findFileEnd(entry.extension, source, limit);
                // Rules may answer Unknown or NotAFile here, so only Complete is ruled out.
                EXPECT_NE(end.verdict, EndVerdict::Complete) << entry.extension << " limit " << limit;
            }
        }
        MemoryByteSource empty(std::span<const std::uint8_t>{});
        EXPECT_NE(findFileEnd(entry.extension, empty, 1000).verdict, EndVerdict::Complete) << entry.extension;
    }
}

}  // namespace
}  // namespace salvage::formats
