// ZIP ends: local headers, data descriptors, the central directory and its end
// record; office documents named from their entries.

#include <gtest/gtest.h>

#include "formats/carve_samples.h"

namespace salvage::formats {
namespace {

using namespace testing;

TEST(ZipEnd, SamplesEndAfterTheirEndRecord) {
    const struct {
        const char* ext;
        const char* file;
        const char* refined;
    } cases[] = {
        {"ZIP", "sample.zip", ""},      {"ZIP", "commented.zip", ""},      {"ZIP", "streamed.zip", ""},
        {"ZIP", "sample.docx", "DOCX"}, {"ZIP", "sample.ods", "ODS"},      {"DOCX", "sample.docx", ""},
        {"ZIP", "zip64.zip", ""},       {"ZIP", "streamed_zip64.zip", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        expectSampleEnds(c.ext, loadSample(c.file), 4, c.refined);
    }
}

// Offset of the last end-of-central-directory record.
std::size_t endRecord(const Bytes& zip) {
    for (std::size_t i = zip.size() - 22 + 1; i-- > 0;)
        if (zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 5 && zip[i + 3] == 6) return i;
    return 0;
}

TEST(ZipEnd, ADirectoryThatDoesNotLeadToItsRecordIsNotBelieved) {
    Bytes zip = loadSample("sample.zip");
    const std::size_t at = endRecord(zip);
    ASSERT_GT(at, 0u);
    zip[at + 16] ^= 0x04;  // central directory offset
    EXPECT_EQ(endOf("ZIP", concat(zip, junk(1000))).verdict, EndVerdict::Unknown);

    Bytes comment = loadSample("sample.zip");
    comment[endRecord(comment) + 21] = 0xFF;  // a comment longer than what follows
    EXPECT_EQ(endOf("ZIP", comment).verdict, EndVerdict::Unknown);
}

TEST(ZipEnd, AStreamedArchiveFindsItsRecordPastStoredLookalikes) {
    // Its first entry is stored and holds an end record that points nowhere;
    // the sizes follow the data, so the search must pass over it.
    expectSampleEnds("ZIP", loadSample("streamed_lookalike.zip"), 4);
}

TEST(ZipEnd, FalseLocalHeaders) {
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"not PK", concat(Bytes{'P', 'K', 3, 3}, junk(100))},
        {"no name",
         concat(Bytes{'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                junk(100))},
        {"unknown method", concat(Bytes{'P', 'K', 3, 4, 20, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0,  0,
                                        0,   0,   0, 0, 0,  0, 0, 0, 0,   0, 1, 0, 0, 0, 'a'},
                                  junk(100))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(endOf("ZIP", c.bytes).verdict, EndVerdict::NotAFile) << c.what;
    }
}

}  // namespace
}  // namespace salvage::formats
