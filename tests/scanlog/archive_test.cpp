// The scanning-log archive: byte layout of every value kind, the three
// length forms of texts, the 8-bit text form, and clean failure on short or
// hostile input.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scanlog/archive_reader.h"
#include "scanlog/archive_writer.h"

namespace salvage::scanlog {
namespace {

using Bytes = std::vector<std::uint8_t>;

template <typename Fn>
Bytes written(Fn&& fn) {
    MemorySink sink;
    ArchiveWriter w(sink);
    fn(w);
    EXPECT_TRUE(w.flush());
    return sink.bytes;
}

// Hands out one byte per read and does not know its size, so every value
// crosses a refill and no length check can lean on a known size.
class TrickleSource : public ArchiveSource {
public:
    explicit TrickleSource(Bytes bytes) : bytes_(std::move(bytes)) {}
    std::size_t read(std::span<std::uint8_t> out) override {
        if (pos_ >= bytes_.size() || out.empty()) return 0;
        out[0] = bytes_[pos_++];
        return 1;
    }
    std::size_t consumed() const { return pos_; }

private:
    Bytes bytes_;
    std::size_t pos_ = 0;
};

class RecordingSink : public ArchiveSink {
public:
    bool write(std::span<const std::uint8_t> b) override {
        chunks.push_back(b.size());
        if (failAfter == 0) return false;
        --failAfter;
        return true;
    }
    std::vector<std::size_t> chunks;
    int failAfter = 1 << 30;
};

TEST(ArchiveLayout, NumbersAndShortTextsAreByteExact) {
    const Bytes bytes = written([](ArchiveWriter& w) {
        w.writeQ64(0x0102030405060708ULL);
        w.writeD32(0xA1B2C3D4);
        w.writeW16(0xBEEF);
        w.writeStr("");
        w.writeStr("AB");
        w.writeStr("\xC3\xA9");          // é: one unit
        w.writeStr("\xF0\x9F\x98\x80");  // U+1F600: a surrogate pair, length 2
        w.writeLine("a\tb");
    });
    const Bytes expected = {
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,           // Q64
        0xD4, 0xC3, 0xB2, 0xA1,                                   // D32
        0xEF, 0xBE,                                               // W16
        0xFF, 0xFE, 0xFF, 0x00,                                   // empty text
        0xFF, 0xFE, 0xFF, 0x02, 'A',  0,    'B',  0,              // "AB"
        0xFF, 0xFE, 0xFF, 0x01, 0xE9, 0x00,                       // "é"
        0xFF, 0xFE, 0xFF, 0x02, 0x3D, 0xD8, 0x00, 0xDE,           // U+1F600
        'a',  0,    '\t', 0,    'b',  0,    0x0D, 0,    0x0A, 0,  // line
    };
    EXPECT_EQ(bytes, expected);

    MemorySource src(bytes);
    ArchiveReader r(src);
    std::uint64_t q = 0;
    std::uint32_t d = 0;
    std::uint16_t w = 0;
    std::string s0, s1, s2, s3, line;
    ASSERT_TRUE(r.readQ64(q) && r.readD32(d) && r.readW16(w));
    ASSERT_TRUE(r.readStr(s0) && r.readStr(s1) && r.readStr(s2) && r.readStr(s3) && r.readLine(line));
    EXPECT_EQ(q, 0x0102030405060708ULL);
    EXPECT_EQ(d, 0xA1B2C3D4u);
    EXPECT_EQ(w, 0xBEEF);
    EXPECT_EQ(s0, "");
    EXPECT_EQ(s1, "AB");
    EXPECT_EQ(s2, "\xC3\xA9");
    EXPECT_EQ(s3, "\xF0\x9F\x98\x80");
    EXPECT_EQ(line, "a\tb");
    EXPECT_TRUE(r.atEnd());
}

TEST(ArchiveLayout, TextLengthFormsRoundTrip) {
    struct Case {
        std::size_t length;
        Bytes header;  // the bytes after 0xFF 0xFFFE
    };
    const std::vector<Case> cases = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text;
        for (std::size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>('a' + i % 26));
        const Bytes bytes = written([&](ArchiveWriter& w) {
            w.writeStr(text);
            w.writeD32(0x5A5A5A5A);  // a value behind the text must still line up
        });
        ASSERT_EQ(bytes.size(), 3 + c.header.size() + 2 * c.length + 4);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 3), (Bytes{0xFF, 0xFE, 0xFF}));
        EXPECT_EQ(Bytes(bytes.begin() + 3, bytes.begin() + 3 + static_cast<long>(c.header.size())), c.header);

        TrickleSource src(bytes);
        ArchiveReader r(src);
        std::string back;
        std::uint32_t tail = 0;
        ASSERT_TRUE(r.readStr(back));
        ASSERT_TRUE(r.readD32(tail));
        EXPECT_EQ(back, text);
        EXPECT_EQ(tail, 0x5A5A5A5Au);
    }
}

TEST(ArchiveLayout, EightBitTextsAreRead) {
    // Short form: length byte, then Latin-1 bytes.
    Bytes shortForm = {0x03, 'a', 'b', 0xE9};
    // 16-bit form without the 0xFFFE marker: 0xFF, length 300.
    Bytes longForm = {0xFF, 0x2C, 0x01};
    longForm.insert(longForm.end(), 300, 'x');
    // 32-bit form: 0xFF 0xFFFF, length 2.
    const Bytes widestForm = {0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 'o', 'k'};
    Bytes all = shortForm;
    all.insert(all.end(), longForm.begin(), longForm.end());
    all.insert(all.end(), widestForm.begin(), widestForm.end());

    MemorySource src(all);
    ArchiveReader r(src);
    std::string a, b, c;
    ASSERT_TRUE(r.readStr(a) && r.readStr(b) && r.readStr(c));
    EXPECT_EQ(a, "ab\xC3\xA9");
    EXPECT_EQ(b, std::string(300, 'x'));
    EXPECT_EQ(c, "ok");
    EXPECT_TRUE(r.atEnd());
}

TEST(ArchiveLayout, WriterHandsOutWholeBuffersAndReportsSinkFailure) {
    RecordingSink sink;
    {
        ArchiveWriter w(sink);
        for (int i = 0; i < 1000; ++i) w.writeStr("0123456789");  // 24 bytes each
        ASSERT_TRUE(w.flush());
    }
    std::size_t total = 0;
    for (std::size_t n : sink.chunks) {
        EXPECT_LE(n, ArchiveWriter::kBufferSize);
        total += n;
    }
    EXPECT_EQ(total, 24000u);
    EXPECT_GE(sink.chunks.front(), ArchiveWriter::kBufferSize - 24);

    RecordingSink failing;
    failing.failAfter = 1;
    ArchiveWriter w(failing);
    for (int i = 0; i < 1000; ++i) w.writeQ64(static_cast<std::uint64_t>(i));
    EXPECT_FALSE(w.flush());
    EXPECT_FALSE(w.ok());
}

TEST(ArchiveReading, EveryTruncationFailsCleanly) {
    const Bytes bytes = written([](ArchiveWriter& w) {
        w.writeStr("header");
        w.writeQ64(7);
        w.writeStr(std::string(300, 'n'));
        w.writeLine("line");
        w.writeD32(1);
    });
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Bytes part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        MemorySource src(part);
        ArchiveReader r(src);
        std::string s;
        std::uint64_t q = 0;
        std::uint32_t d = 0;
        const bool all = r.readStr(s) && r.readQ64(q) && r.readStr(s) && r.readLine(s) && r.readD32(d);
        EXPECT_FALSE(all);
        EXPECT_FALSE(r.ok());
        // Once failed, the reader stays failed.
        std::uint16_t w = 0;
        EXPECT_FALSE(r.readW16(w));
    }
}

TEST(ArchiveReading, HugeLengthsAreRefusedNotAllocated) {
    const std::vector<Bytes> cases = {
        // UTF-16 text of 0xFFFFFFFE characters (8 GiB) in a 10-byte file.
        {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF},
        // 8-bit text of 4 GiB - 2 bytes.
        {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 'a'},
        // The 64-bit length escape.
        {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Bytes& bytes : cases) {
        // Known size: refused before reading characters.
        MemorySource src(bytes);
        ArchiveReader r(src);
        std::string s;
        EXPECT_FALSE(r.readStr(s));
        EXPECT_TRUE(s.empty());
        // Unknown size: fails at the end of the data; the text only grew by
        // what was there.
        TrickleSource trickle(bytes);
        ArchiveReader r2(trickle);
        EXPECT_FALSE(r2.readStr(s));
        EXPECT_LE(s.capacity(), 64u);
    }
}

TEST(ArchiveReading, LinesKeepInnerCarriageReturnsAndNeedTheirEnd) {
    const Bytes bytes = written([](ArchiveWriter& w) {
        w.writeLine("");
        w.writeLine("x\ry");
    });
    MemorySource src(bytes);
    ArchiveReader r(src);
    std::string a, b;
    ASSERT_TRUE(r.readLine(a) && r.readLine(b));
    EXPECT_EQ(a, "");
    EXPECT_EQ(b, "x\ry");

    const Bytes noEnd = {'a', 0, 'b', 0, 0x0D, 0};
    MemorySource src2(noEnd);
    ArchiveReader r2(src2);
    EXPECT_FALSE(r2.readLine(a));
}

TEST(ArchiveText, MalformedUtf8IsWrittenAsReplacementCharacters) {
    // A stray continuation byte and a cut-short sequence: one U+FFFD each;
    // the length counts what is written.
    const Bytes bytes = written([](ArchiveWriter& w) {
        w.writeStr(
            std::string("a\x80"
                        "b\xE2\x82",
                        5));
    });
    const Bytes expected = {0xFF, 0xFE, 0xFF, 0x05, 'a', 0, 0xFD, 0xFF, 'b', 0, 0xFD, 0xFF, 0xFD, 0xFF};
    EXPECT_EQ(bytes, expected);
}

}  // namespace
}  // namespace salvage::scanlog
