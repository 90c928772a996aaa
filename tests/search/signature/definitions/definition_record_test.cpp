#include "search/signature/definitions/definition_record.h"

#include <gtest/gtest.h>

#include <string>

#include "search/signature/definitions/definition_line.h"

namespace salvage::search::signature {
namespace {

TEST(DefinitionLine, ValueIsTheTrimmedTextAfterTheLastColon) {
    struct Case {
        const char* line;
        const char* value;
    } cases[] = {
        {"Extension : .jpg", ".jpg"},
        {"Header Offset:1", "1"},
        {"Description : A : B", "B"},                // the last colon counts
        {"C:\\Tools\\a.dll : x", "x"},               // so a value cannot hold one
        {"\t Header \t:\t FFD8 \t", "FFD8"},         // tabs are blanks too
        {"  no colon at all  ", "no colon at all"},  // the whole line
        {"Footer :", ""},
        {":", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(definitionLineValue(c.line), c.value) << '"' << c.line << '"';
}

TEST(DefinitionLine, ListedExtensionDropsTheSeparatorAndUpperCases) {
    struct Case {
        const char* line;
        const char* extension;
    } cases[] = {
        {"Extension : .jpg", "JPG"},   {"Extension : .Mp4", "MP4"}, {".m2ts", "M2TS"},  // no colon: the whole line
        {"Extension : . tif ", "TIF"},  // trimmed after the separator too
        {"Extension : .", ""},         {"Extension :", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(listedExtension(c.line), c.extension) << '"' << c.line << '"';
}

RecordLines lines(const std::string& extension, const std::string& size, const std::string& header,
                  const std::string& offset, const std::string& description = "Description : Test type") {
    return {"Extension : " + extension,  "Maximum Size : " + size, "Header : " + header,
            "Header Offset : " + offset, "Footer : none",          description};
}

TEST(DefinitionRecord, ParsesEveryField) {
    DefinitionRecord record;
    RecordProblem problem;
    ASSERT_TRUE(parseDefinitionRecord(lines(".jpg", "52428800", "ffD8fFe1", "1", "Description : JPEG Image (Exif)"),
                                      ExtensionCase::AsWritten, record, problem))
        << problem.what;
    const FileType1& t = record.type;
    EXPECT_EQ(t.extension, ".jpg");
    EXPECT_EQ(t.maximumSize, "52428800");
    EXPECT_EQ(t.maximumSizeBytes(), 52428800u);
    EXPECT_EQ(t.headerText, "FFD8FFE1");
    EXPECT_EQ(t.headerLength, 4);
    EXPECT_EQ(t.firstByte, 0xFF);
    EXPECT_EQ(t.headerBytes[0], 0xFF);
    EXPECT_EQ(t.headerBytes[1], 0xD8);
    EXPECT_EQ(t.headerBytes[2], 0xFF);
    EXPECT_EQ(t.headerBytes[3], 0xE1);
    EXPECT_EQ(t.headerBytes[4], 0);
    EXPECT_EQ(t.headerOffset, 1);
    EXPECT_EQ(record.description, "JPEG Image (Exif)");
}

TEST(DefinitionRecord, TheVideoAndSignatureReaderUpperCasesTheExtension) {
    DefinitionRecord record;
    RecordProblem problem;
    ASSERT_TRUE(parseDefinitionRecord(lines(".mp4", "1", "66747970", "5"), ExtensionCase::Upper, record, problem));
    EXPECT_EQ(record.type.extension, ".MP4");
    EXPECT_EQ(record.type.headerOffset, 5);
}

TEST(DefinitionRecord, LowerCaseHexGivesTheSameHeaderAsUpperCase) {
    DefinitionRecord lower, upper;
    RecordProblem problem;
    ASSERT_TRUE(
        parseDefinitionRecord(lines(".png", "9", "89504e470d0a1a0a", "1"), ExtensionCase::AsWritten, lower, problem));
    ASSERT_TRUE(
        parseDefinitionRecord(lines(".png", "9", "89504E470D0A1A0A", "1"), ExtensionCase::AsWritten, upper, problem));
    EXPECT_EQ(lower.type.headerBytes, upper.type.headerBytes);
    EXPECT_EQ(lower.type.headerText, upper.type.headerText);
    EXPECT_EQ(lower.type.firstByte, 0x89);
}

TEST(DefinitionRecord, HeaderOfFiftyBytesFillsTheArray) {
    std::string header;
    for (int i = 0; i < 50; ++i) header += i % 2 ? "a5" : "5A";
    DefinitionRecord record;
    RecordProblem problem;
    // The last possible offset: bytes 463..512 of the sector.
    ASSERT_TRUE(parseDefinitionRecord(lines(".bin", "1", header, "463"), ExtensionCase::AsWritten, record, problem))
        << problem.what;
    EXPECT_EQ(record.type.headerLength, 50);
    EXPECT_EQ(record.type.headerBytes[0], 0x5A);
    EXPECT_EQ(record.type.headerBytes[49], 0xA5);
}

TEST(DefinitionRecord, SizesUpToSixtyFourBits) {
    struct Case {
        const char* size;
        std::uint64_t bytes;
    } cases[] = {{"4294967296", 4294967296u}, {"0001", 1u}, {"18446744073709551615", 18446744073709551615u}};
    for (const auto& c : cases) {
        DefinitionRecord record;
        RecordProblem problem;
        ASSERT_TRUE(parseDefinitionRecord(lines(".a", c.size, "00", "1"), ExtensionCase::AsWritten, record, problem))
            << c.size;
        EXPECT_EQ(record.type.maximumSize, c.size);
        EXPECT_EQ(record.type.maximumSizeBytes(), c.bytes);
    }
}

TEST(DefinitionRecord, RefusesWhatItCannotUseNamingTheLine) {
    const std::string fiftyOne(102, 'A');
    struct Case {
        RecordLines lines;
        int line;
        const char* what;  // found in the message
    } cases[] = {
        {lines(".", "1", "00", "1"), 1, "no extension after the separator"},
        {lines("", "1", "00", "1"), 1, "no extension"},
        {lines("jpg", "1", "00", "1"), 1, "does not begin with a separator"},
        {lines("./x", "1", "00", "1"), 1, "only letters and digits"},
        {lines("...", "1", "00", "1"), 1, "only letters and digits"},
        {lines(".j pg", "1", "00", "1"), 1, "only letters and digits"},
        {lines(".jpg", "", "00", "1"), 2, "\"\" is not a decimal number"},
        {lines(".jpg", "20 MB", "00", "1"), 2, "\"20 MB\" is not a decimal number"},
        {lines(".jpg", "-5", "00", "1"), 2, "not a decimal number"},
        {lines(".jpg", "18446744073709551616", "00", "1"), 2, "not a decimal number"},
        {lines(".jpg", "0", "00", "1"), 2, "maximum size is 0"},
        {lines(".jpg", "1", "", "1"), 3, "no header bytes"},
        {lines(".jpg", "1", "FFD8F", "1"), 3, "odd number of hexadecimal digits"},
        {lines(".jpg", "1", "FFG8", "1"), 3, "holds \"G\", which is not a hexadecimal digit"},
        {lines(".jpg", "1", "FF D8", "1"), 3, "holds \" \""},
        {lines(".jpg", "1", "0xFFD8", "1"), 3, "holds \"x\""},
        {lines(".jpg", "1", fiftyOne, "1"), 3, "header of 51 bytes is longer than 50"},
        {lines(".jpg", "1", "FFD8", "0"), 4, "header offset 0 is below 1"},
        {lines(".jpg", "1", "FFD8", ""), 4, "not a decimal number"},
        {lines(".jpg", "1", "FFD8", "-1"), 4, "not a decimal number"},
        {lines(".jpg", "1", "FFD8", "one"), 4, "\"one\" is not a decimal number"},
        {lines(".jpg", "1", "FFD8", "99999999999"), 4, "not a decimal number"},
        {lines(".jpg", "1", "FFD8", "512"), 4, "header of 2 bytes at offset 512 runs past byte 512"},
        {lines(".jpg", "1", "FF", "513"), 4, "runs past byte 512"},
    };
    for (const auto& c : cases) {
        DefinitionRecord record;
        RecordProblem problem;
        EXPECT_FALSE(parseDefinitionRecord(c.lines, ExtensionCase::AsWritten, record, problem)) << c.what;
        EXPECT_EQ(problem.line, c.line) << c.what;
        EXPECT_NE(problem.what.find(c.what), std::string::npos) << problem.what;
    }
}

TEST(DefinitionRecord, OneByteHeaderFitsTheLastByteOfTheSector) {
    DefinitionRecord record;
    RecordProblem problem;
    ASSERT_TRUE(parseDefinitionRecord(lines(".ts", "1", "47", "512"), ExtensionCase::AsWritten, record, problem));
    EXPECT_EQ(record.type.headerOffset, 512);
}

TEST(DefinitionRecord, MessagesShowOddBytesEscaped) {
    DefinitionRecord record;
    RecordProblem problem;
    EXPECT_FALSE(parseDefinitionRecord(lines(".jpg", std::string("1\x01\xff", 3), "00", "1"), ExtensionCase::AsWritten,
                                       record, problem));
    EXPECT_NE(problem.what.find("\"1\\x01\\xFF\""), std::string::npos) << problem.what;
}

}  // namespace
}  // namespace salvage::search::signature
