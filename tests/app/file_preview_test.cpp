// The preview's choices without a window: which kind of look a file's first
// bytes get, its text lines in every code the preview reads, the hex view's
// lines, and the mark words beside them.

#include "app/file_preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace salvage::app {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Pads a file's opening bytes to a given length, so that a case has a signature followed by
// filler. resize() would also cut a prefix longer than size.
Bytes withPrefix(Bytes prefix, std::size_t size, std::uint8_t fill = 0x41) {
    prefix.resize(size, fill);
    return prefix;
}

TEST(PreviewKind, TheBytesDecideAndTheNameOnlyForSingleByteText) {
    // "BM" alone is weak evidence, as ordinary text can begin with it. The bitmap therefore also
    // carries the size of its info header at offset 14, while the "BMW and Audi" case has the
    // letters without it and must come out as text.
    Bytes bmp = withPrefix({'B', 'M'}, 64, 0);
    bmp[14] = 40;  // BITMAPINFOHEADER
    // The literal is split because a hex escape takes in every hex digit that follows: without the
    // break, the "e" would become part of \xdf. The bytes are not valid UTF-8, so here the name
    // decides: brief.txt is text, brief.dat is hex.
    Bytes latin1 = bytesOf(
        "Gr\xfc\xdf"
        "e aus K\xf6ln, sch\xf6nen Tag\r\n");
    // Holds each byte value once, NUL and control bytes included, so a .txt name must not turn it
    // into text.
    Bytes binary(256);
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<std::uint8_t>(i);
    Bytes controls = bytesOf("abc");
    for (int i = 0; i < 20; ++i) controls.push_back(0x01);
    struct Case {
        const char* what;
        std::string name;
        Bytes head;
        PreviewKind kind;
    } cases[] = {
        {"nothing", "a.txt", {}, PreviewKind::Nothing},
        {"JPEG", "IMG_0001.JPG", withPrefix({0xFF, 0xD8, 0xFF, 0xE1}, 600), PreviewKind::Picture},
        {"JPEG under another name", "FILE0001.CHK", withPrefix({0xFF, 0xD8, 0xFF, 0xE0}, 600), PreviewKind::Picture},
        {"PNG", "a.png", withPrefix({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 100), PreviewKind::Picture},
        {"GIF", "a.gif", withPrefix(bytesOf("GIF89a"), 100), PreviewKind::Picture},
        {"TIFF", "a.tif", withPrefix({'I', 'I', 0x2A, 0x00}, 100), PreviewKind::Picture},
        {"WebP", "a.webp", withPrefix({'R', 'I', 'F', 'F', 0x10, 0, 0, 0, 'W', 'E', 'B', 'P'}, 100),
         PreviewKind::Picture},
        {"BMP", "a.bmp", bmp, PreviewKind::Picture},
        {"text starting BM", "notes.txt", bytesOf("BMW and Audi are cars, not pictures.\n"), PreviewKind::Text},
        {"JPEG name, zeroed data", "IMG_0002.JPG", Bytes(512, 0), PreviewKind::Hex},
        {"ASCII", "README", bytesOf("Hello\nWorld\n"), PreviewKind::Text},
        {"UTF-8 under any name", "x.bin", bytesOf("Caf\xc3\xa9 d\xc3\xa9j\xc3\xa0 vu\n"), PreviewKind::Text},
        {"UTF-8 cut inside a character", "x", bytesOf("abc \xe2\x82"), PreviewKind::Text},
        {"UTF-16 with its mark", "x", {0xFF, 0xFE, 'h', 0, 'i', 0}, PreviewKind::Text},
        {"Windows-1252 with a text name", "brief.txt", latin1, PreviewKind::Text},
        {"Windows-1252 without one", "brief.dat", latin1, PreviewKind::Hex},
        {"binary", "a.txt", binary, PreviewKind::Hex},
        {"a run of control bytes", "a.txt", controls, PreviewKind::Hex},
        {"a NUL inside text", "a.txt", bytesOf(std::string_view("ab\0cd", 5)), PreviewKind::Hex},
    };
    // Pairs of cases separate the content from the name: JPEG bytes named .CHK are still a
    // picture, and zeros named .JPG fall to hex. The NUL case passes its length explicitly, since
    // a plain literal would end at the NUL.
    for (const auto& c : cases) EXPECT_EQ(previewKindOf(c.name, c.head), c.kind) << c.what;
}

// Whatever code comes in, the lines go out as UTF-8. A final line break adds no empty line, but
// one in the middle does. A broken byte becomes U+FFFD, while a character cut off by the end of
// the data is dropped, as the file may well go on there. In the Windows-1252 case byte 0x80 is the
// euro sign.
TEST(PreviewTextLines, LinesInEveryCodeTheyComeIn) {
    struct Case {
        const char* what;
        Bytes head;
        std::size_t maxLines;
        std::vector<std::string> lines;
    } cases[] = {
        {"LF, CR LF and CR", bytesOf("one\ntwo\r\nthree\rfour"), 10, {"one", "two", "three", "four"}},
        {"an empty line stays", bytesOf("a\n\nb\n"), 10, {"a", "", "b"}},
        {"at most maxLines", bytesOf("1\n2\n3\n4\n"), 2, {"1", "2"}},
        {"UTF-8 byte-order mark dropped", bytesOf("\xef\xbb\xbfhi"), 10, {"hi"}},
        {"UTF-8 kept, a broken byte replaced", bytesOf("Caf\xc3\xa9 \xff!"), 10, {"Caf\xc3\xa9 \xef\xbf\xbd!"}},
        {"a character cut by the end is left out", bytesOf("ab\xe2\x82"), 10, {"ab"}},
        {"tab kept, escape replaced",
         bytesOf("a\tb\x1b"
                 "c"),
         10,
         {"a\tb\xef\xbf\xbd"
          "c"}},
        {"UTF-16LE", {0xFF, 0xFE, 'h', 0, 0xE9, 0, '\n', 0, 'x', 0}, 10, {"h\xc3\xa9", "x"}},
        {"UTF-16BE", {0xFE, 0xFF, 0, 'o', 0, 'k'}, 10, {"ok"}},
        {"Windows-1252", bytesOf("K\xf6ln \x80 5\n"), 10, {"K\xc3\xb6ln \xe2\x82\xac 5"}},
    };
    for (const auto& c : cases) EXPECT_EQ(previewTextLines(c.head, c.maxLines), c.lines) << c.what;
}

TEST(HexView, OffsetBytesInTwoGroupsAndPrintables) {
    // Exactly 16 characters, one full line. The three bytes added below start a second line at
    // offset 0x10; 00 and ff have no printable form and show as dots, 7a shows as z.
    Bytes bytes = bytesOf("Hello, hex view!");
    bytes.push_back(0x00);
    bytes.push_back(0xFF);
    bytes.push_back('z');
    const std::vector<std::string> lines = hexViewLines(bytes);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "00000000  48 65 6c 6c 6f 2c 20 68  65 78 20 76 69 65 77 21  |Hello, hex view!|");
    EXPECT_EQ(lines[1], "00000010  00 ff 7a                                          |..z|");
    // Missing bytes are padded with blanks in the hex columns but not between the bars, so the
    // line of 3 is shorter by 16 - 3 = 13 characters.
    EXPECT_EQ(lines[0].size(), lines[1].size() + 13);  // the byte columns line up
    EXPECT_TRUE(hexViewLines({}).empty());
    // 4096 bytes at 16 a line make 256 lines.
    EXPECT_EQ(hexViewLines(Bytes(4096, 0)).size(), 256u);
}

TEST(PreviewMark, TheCheckAndTheDeletedStateAsTheListMarksThem) {
    struct Case {
        formats::FileCheck check;
        bool deleted;
        bool overwritten;
        std::string text;
    } cases[] = {
        {formats::FileCheck::Intact, false, false, "Intact"},
        {formats::FileCheck::Damaged, false, false, "Damaged"},
        {formats::FileCheck::Unchecked, false, false, "Not checked"},
        {formats::FileCheck::Intact, true, false, "Intact - deleted"},
        {formats::FileCheck::Damaged, true, true, "Damaged - deleted, partly overwritten: it will not come back whole"},
        // Only a deleted file is overwritten.
        {formats::FileCheck::Intact, false, true, "Intact"},
    };
    // The mark is built from the check first, then the deleted state, then the overwritten one,
    // which adds its warning behind "deleted".
    for (const auto& c : cases) {
        results::FileRow row;
        row.check = c.check;
        row.deleted = c.deleted;
        row.overwritten = c.overwritten;
        EXPECT_EQ(previewMarkText(row), c.text);
    }
    // A folder has no contents to check, so it gets no mark, not even "Not checked".
    results::FileRow folder;
    folder.entry.folder = true;
    EXPECT_EQ(previewMarkText(folder), "");
}

}  // namespace
}  // namespace salvage::app
