// PDF ends: the last %%EOF of the file and its incremental updates, not the
// next file's.

#include <gtest/gtest.h>

#include "formats/carve_samples.h"

namespace salvage::formats {
namespace {

using namespace testing;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

const std::string_view kUpdate =
    "4 0 obj\n<< /Type /Annot >>\nendobj\nxref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 5 >>\nstartxref\n"
    "1234\n%%EOF\n";

TEST(PdfEnd, TheSampleEndsAfterItsEofLine) { expectSampleEnds("PDF", loadSample("sample.pdf"), 0); }

TEST(PdfEnd, IncrementalUpdatesBelongToTheFile) {
    const Bytes pdf = loadSample("sample.pdf");
    const Bytes updated = concat(concat(pdf, text(kUpdate)), text(kUpdate));
    const struct {
        const char* what;
        Bytes bytes;
        std::size_t length;
    } cases[] = {
        {"two updates, then junk", concat(updated, junk(3000)), updated.size()},
        {"two updates, then zeros", concat(updated, Bytes(20000, 0)), updated.size()},
        {"an update after blank lines", concat(concat(pdf, text("\r\n\r\n")), text(kUpdate)),
         pdf.size() + 4 + kUpdate.size()},
        {"a line of text is no update", concat(pdf, text("12 apples\n%%EOF\n")), pdf.size()},
        {"the next PDF at the next sector", thenAtNextSector(pdf, pdf), pdf.size()},
        {"an xref after CR LF", concat(concat(text("%PDF-1.4\n%%EOF\r\n"), text("xref\n%%EOF\r")), junk(100)), 27},
    };
    for (const auto& c : cases) {
        const FileEnd end = endOf("PDF", c.bytes);
        EXPECT_EQ(end.verdict, EndVerdict::Complete) << c.what;
        EXPECT_EQ(end.length, c.length) << c.what;
    }
}

TEST(PdfEnd, AnUpdateAfterAZeroRunOrTheNextFileIsNotTaken) {
    const Bytes pdf = loadSample("sample.pdf");
    // An update that looks right but starts an object that never ends:
    // zeros follow, then another file's %%EOF.
    Bytes b = concat(pdf, text("7 0 obj\n"));
    b = concat(b, Bytes(16 * 512 * 2, 0));
    b = concat(b, text("%%EOF\n"));
    const FileEnd end = endOf("PDF", b);
    EXPECT_EQ(end.verdict, EndVerdict::Complete);
    EXPECT_EQ(end.length, pdf.size());
}

TEST(PdfEnd, BadHeadersAndMissingEnds) {
    EXPECT_EQ(endOf("PDF", text("%PDF-x.y\n%%EOF\n")).verdict, EndVerdict::NotAFile);
    EXPECT_EQ(endOf("PDF", text("%PDF1.4 \n%%EOF\n")).verdict, EndVerdict::NotAFile);
    EXPECT_EQ(endOf("PDF", concat(text("%PDF-1.7\n"), junk(9000))).verdict, EndVerdict::Unknown);
    // A truncated file followed by the next one at a sector start: the next
    // file's %%EOF is not this one's.
    const Bytes pdf = loadSample("sample.pdf");
    const Bytes cut(pdf.begin(), pdf.begin() + static_cast<std::ptrdiff_t>(pdf.size() / 2));
    EXPECT_EQ(endOf("PDF", thenAtNextSector(cut, pdf)).verdict, EndVerdict::Unknown);
}

}  // namespace
}  // namespace salvage::formats
