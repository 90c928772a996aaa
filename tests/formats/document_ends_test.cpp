// Ends of documents, databases and archives: SQLite, gzip, 7z, RAR, OLE2,
// PSD, RTF, XML, HTML.

#include <gtest/gtest.h>

#include "formats/carve_samples.h"

namespace salvage::formats {
namespace {

using namespace testing;

// Copies the view's characters and no terminating zero, so the lengths expected in the tables
// below count just the characters written there.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The header column is the number of leading bytes kept before junk replaces the rest; a matching
// signature alone must then not pass. The workbook is looked up as DOC because both types share
// the OLE2 container, and the finder has to report XLS as the refined extension.
TEST(DocumentEnds, SamplesEndWhereTheirFormatSays) {
    const struct {
        const char* ext;
        const char* file;
        std::size_t header;
        const char* refined;
        bool closed;
    } cases[] = {
        {"SQLITE", "sample.sqlite", 16, "", true},
        {"GZ", "sample.gz", 0, "", false},  // a copy right after is a second member
        {"GZ", "two_members.gz", 0, "", false},
        {"7Z", "sample.7z", 6, "", true},
        {"DOC", "sample.doc", 8, "", true},
        {"DOC", "sample.xls", 8, "XLS", true},
        {"PSD", "sample.psd", 0, "", true},
        {"RTF", "sample.rtf", 0, "", true},
        {"XML", "sample.xml", 0, "", true},
        {"HTML", "sample.html", 0, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        expectSampleEnds(c.ext, loadSample(c.file), c.header, c.refined, c.closed);
    }
}

// After a member's trailer the finder has to look for another member: with two copies and 100
// bytes of junk, the end lies after the second copy, not the first.
TEST(DocumentEnds, GzipMembersBackToBackAreOneFile) {
    const Bytes gz = loadSample("sample.gz");
    const Bytes two = concat(gz, gz);
    const FileEnd end = endOf("GZ", concat(two, junk(100)));
    EXPECT_EQ(end.verdict, EndVerdict::Complete);
    EXPECT_EQ(end.length, two.size());
    // Nothing more to read after a whole member: it ends there.
    const FileEnd alone = endOf("GZ", gz);
    EXPECT_EQ(alone.verdict, EndVerdict::Complete);
    EXPECT_EQ(alone.length, gz.size());
    Bytes badCrc = gz;
    // A gzip member closes with a four-byte CRC-32 and a four-byte length, so the eighth byte from
    // the end is the first of the CRC. The header and data are still those of a gzip file, hence
    // Unknown and not NotAFile.
    badCrc[gz.size() - 8] ^= 1;
    EXPECT_EQ(endOf("GZ", badCrc).verdict, EndVerdict::Unknown);
    // The magic and the deflate method are right, but 0xE0 sets the three reserved flag bits,
    // which is enough to reject the header.
    EXPECT_EQ(endOf("GZ", concat(Bytes{0x1F, 0x8B, 0x08, 0xE0}, junk(100))).verdict, EndVerdict::NotAFile);
}

TEST(DocumentEnds, SqliteSizeIsBelievedOnlyWhenCurrent) {
    Bytes db = loadSample("sample.sqlite");
    // The counter is big-endian at bytes 24 to 27, so this changes its lowest bit. With the size
    // in the header no longer vouched for, the end is Unknown.
    db[27] ^= 1;  // change counter no longer matches version-valid-for
    EXPECT_EQ(endOf("SQLITE", db).verdict, EndVerdict::Unknown);
    Bytes page = loadSample("sample.sqlite");
    // Read big-endian, 0x0300 is 768, which is not a power of two and so no valid page size.
    page[16] = 0x03;  // page size 768
    page[17] = 0x00;
    EXPECT_EQ(endOf("SQLITE", page).verdict, EndVerdict::NotAFile);
}

// Bitwise CRC-32 with the reflected polynomial, used to give the hand-built RAR headers valid
// checksums. The term 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the
// polynomial is applied just when a one is shifted out.
std::uint32_t crc32Of(const Bytes& b) {
    std::uint32_t c = 0xFFFFFFFF;
    for (std::uint8_t x : b) {
        c ^= x;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

TEST(DocumentEnds, Rar4BlocksToTheEndOfArchive) {
    // A block: CRC-16 (the low half of the CRC-32 of what follows it), type,
    // flags, header size, then `extra` header bytes; file blocks carry their
    // packed size first.
    auto block = [](std::uint8_t type, std::uint16_t flags, Bytes extra) {
        // The size field counts the whole header, including the two CRC bytes that are not in b
        // yet: 2 + 1 + 2 + 2 = 7, plus the extra bytes. The archive block with 6 extra bytes
        // therefore states 13.
        Bytes b{type, static_cast<std::uint8_t>(flags), static_cast<std::uint8_t>(flags >> 8),
                static_cast<std::uint8_t>(7 + extra.size()), static_cast<std::uint8_t>((7 + extra.size()) >> 8)};
        b.insert(b.end(), extra.begin(), extra.end());
        // Taken before the CRC bytes are put in front, because the checksum covers the header from
        // its type byte on.
        const std::uint32_t crc = crc32Of(b);
        Bytes out{static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8)};
        out.insert(out.end(), b.begin(), b.end());
        return out;
    };
    const Bytes marker{'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
    const Bytes archive = block(0x73, 0, Bytes(6, 0));
    Bytes fileFields(25, 0);
    fileFields[0] = 4;   // packed size 4
    fileFields[19] = 1;  // name length 1
    fileFields.push_back('a');
    // Flag 0x8000 says that data follows the header. The four packed bytes are appended outside
    // the block, so neither the header size nor its CRC covers them.
    const Bytes file = concat(block(0x74, 0x8000, fileFields), Bytes{9, 8, 7, 6});
    const Bytes end = block(0x7B, 0x4000, {});
    // The sizes add up to 7 + 13 + 37 + 7 = 64 bytes, and the end must be found there, before the
    // junk.
    const Bytes rar = concat(concat(concat(marker, archive), file), end);
    FileEnd e = endOf("RAR", concat(rar, junk(100)));
    EXPECT_EQ(e.verdict, EndVerdict::Complete);
    EXPECT_EQ(e.length, rar.size());
    Bytes noArchive = concat(concat(marker, file), end);  // a file block first
    EXPECT_EQ(endOf("RAR", noArchive).verdict, EndVerdict::NotAFile);
    Bytes badCrc = rar;
    // Offset 10 in the file block is the top byte of the packed size. The archive header before it
    // was valid, so the verdict is Unknown, whereas a missing archive header gives NotAFile.
    badCrc[marker.size() + archive.size() + 10] ^= 1;  // inside the file header
    EXPECT_EQ(endOf("RAR", badCrc).verdict, EndVerdict::Unknown);
}

TEST(DocumentEnds, Rar5BlocksToTheEndOfArchive) {
    // RAR 5: signature, main header, end-of-archive header, each with its CRC.
    auto block = [](Bytes fields) {
        // The size byte counts the fields after it, and the CRC covers the size byte as well. One
        // byte is enough as long as there are fewer than 128 field bytes.
        Bytes b{static_cast<std::uint8_t>(fields.size())};
        b.insert(b.end(), fields.begin(), fields.end());
        const std::uint32_t crc = crc32Of(b);
        Bytes out{static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
                  static_cast<std::uint8_t>(crc >> 16), static_cast<std::uint8_t>(crc >> 24)};
        out.insert(out.end(), b.begin(), b.end());
        return out;
    };
    const Bytes signature{'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
    const Bytes main = block({1, 0, 0});              // type 1, no flags, archive flags 0
    const Bytes file = block({2, 2, 5, 0, 0, 0, 0});  // type 2 with 5 data bytes
    const Bytes data{1, 2, 3, 4, 5};
    const Bytes end = block({5, 0, 0});
    // 8 bytes of signature, 8 of main header, 12 of file header, 5 of data and 8 of end header
    // make 41.
    const Bytes rar = concat(concat(concat(concat(concat(signature, main), file), data), end), Bytes{});
    FileEnd e = endOf("RAR", concat(rar, junk(100)));
    EXPECT_EQ(e.verdict, EndVerdict::Complete);
    EXPECT_EQ(e.length, rar.size());
    Bytes broken = rar;
    broken[signature.size() + 5] ^= 1;  // main header's type: CRC fails
    EXPECT_EQ(endOf("RAR", broken).verdict, EndVerdict::NotAFile);
    // Leaves the end header incomplete after a valid main header, so the file is recognised but
    // its end is not.
    const Bytes cut(rar.begin(), rar.end() - 3);
    EXPECT_EQ(endOf("RAR", cut).verdict, EndVerdict::Unknown);
}

// Line ends right after the closing brace or tag belong to the file: the first RTF closes at 14
// and ends at 16. A '>' inside quotes closes no tag, as in the first XML row. A verdict other than
// Complete goes with length 0.
TEST(DocumentEnds, TextEnds) {
    const struct {
        const char* ext;
        std::string_view bytes;
        EndVerdict verdict;
        std::uint64_t length;
    } cases[] = {
        {"RTF", "{\\rtf1 {\\b x}}\r\nmore", EndVerdict::Complete, 16},
        {"RTF", "{\\rtf1 \\bin3 }}}tail}", EndVerdict::Complete, 21},  // binary braces do not count
        {"RTF", "{\\rtf1 {never closed", EndVerdict::Unknown, 0},
        {"RTF", "{\\rtx1}", EndVerdict::NotAFile, 0},
        {"XML", "<a><b x='>'/></a>\njunk", EndVerdict::Complete, 18},
        {"XML", "<?xml version='1.0'?><!DOCTYPE a [<!ENTITY e '>'>]><a/>", EndVerdict::Complete, 55},
        {"XML", "<a><b></a", EndVerdict::Unknown, 0},
        {"XML", "no markup", EndVerdict::NotAFile, 0},
        {"HTML", "<html><body></body></HtMl>\r\n<html>", EndVerdict::Complete, 28},
        {"HTML", "<html><body>", EndVerdict::Unknown, 0},
    };
    for (const auto& c : cases) {
        const FileEnd end = endOf(c.ext, text(c.bytes));
        // One side is made a std::string so that the texts are compared and not the pointers.
        EXPECT_EQ(verdictName(end.verdict), std::string(verdictName(c.verdict))) << c.bytes;
        EXPECT_EQ(end.length, c.length) << c.bytes;
    }
}

// Files larger than the reader's buffer, so tags, braces and line ends fall
// on its window boundaries at many different places.
TEST(DocumentEnds, TextEndsAcrossBufferBoundaries) {
    // Each round moves the whole body by one byte, so different characters meet the window
    // boundaries.
    for (int pad = 0; pad < 8; ++pad) {
        std::string xml = "<?xml version='1.0'?>" + std::string(pad, ' ') + "\n<root>";
        std::string rtf = "{\\rtf1" + std::string(pad, ' ');
        std::string html = "<html>" + std::string(pad, ' ');
        for (int i = 0; i < 20000; ++i) {
            xml += "<item n='" + std::to_string(i) + "'>text &amp; more</item><e/>";
            // The escaped braces must not change the nesting depth, wherever a window splits the
            // backslash from its brace.
            rtf += "{\\b " + std::to_string(i) + "} \\{x\\} ";
            html += "<p>" + std::to_string(i) + "</p>";
        }
        xml += "</root>\n";
        rtf += "}\r\n";
        html += "</html>\n";
        for (const auto& [ext, body] : {std::pair{"XML", &xml}, std::pair{"RTF", &rtf}, std::pair{"HTML", &html}}) {
            const Bytes file = text(*body);
            // Guards the purpose of the test: even the smallest body, the HTML one, has about
            // 229,000 bytes.
            ASSERT_GT(file.size(), 200000u);
            const FileEnd end = endOf(ext, concat(file, junk(1000)));
            EXPECT_EQ(end.verdict, EndVerdict::Complete) << ext << " pad " << pad;
            EXPECT_EQ(end.length, file.size()) << ext << " pad " << pad;
        }
    }
}

}  // namespace
}  // namespace salvage::formats
