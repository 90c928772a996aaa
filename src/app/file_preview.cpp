/*
 * Judges from the first bytes of a file whether it is previewed as a picture, as text or as hex,
 * and makes the lines for the last two. previewKindOf tries the picture signatures first, then
 * textCodeOf, which weighs byte order marks, control characters and UTF-8 validity.
 * previewTextLines runs textCodeOf again, so it should get the same head that previewKindOf
 * judged. The last functions word a row's check result and its deletion state.
 */
#include "app/file_preview.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "fs/utf16_name.h"

namespace salvage::app {

namespace {

bool startsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
    // The size test comes first because std::equal would read past the end of a head shorter than
    // the prefix.
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

bool isPicture(std::span<const std::uint8_t> b) {
    if (startsWith(b, {0xFF, 0xD8, 0xFF})) return true;                             // JPEG
    if (startsWith(b, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return true;  // PNG
    if (startsWith(b, {'G', 'I', 'F', '8', '7', 'a'}) || startsWith(b, {'G', 'I', 'F', '8', '9', 'a'})) return true;
    if (startsWith(b, {'I', 'I', 0x2A, 0x00}) || startsWith(b, {'M', 'M', 0x00, 0x2A})) return true;  // TIFF
    // RIFF also opens WAV and AVI files, so the form type in bytes 8 to 11 has to be WEBP.
    if (b.size() >= 12 && startsWith(b, {'R', 'I', 'F', 'F'}) && b[8] == 'W' && b[9] == 'E' && b[10] == 'B' &&
        b[11] == 'P')
        return true;
    // BMP: "BM" alone starts many texts; the info header's size tells.
    if (b.size() >= 18 && startsWith(b, {'B', 'M'})) {
        // le32 does no bounds check. The field follows the 14-byte file header and fills bytes 14
        // to 17, which the size test of 18 covers; 28 00 00 00 reads as 40.
        const std::uint32_t header = le32(b, 14);
        return header == 12 || header == 40 || header == 52 || header == 56 || header == 108 || header == 124;
    }
    return false;
}

enum class TextCode { None, Utf8, Utf16Le, Utf16Be, SingleByte };

// The length of the UTF-8 sequence a lead byte begins (1 for any other byte).
std::size_t utf8Length(std::uint8_t lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1; }

// The length of the UTF-8 sequence at `at`, 0 when it is broken; a sequence
// cut by the end of the bytes counts as whole (the head ends mid-character).
std::size_t utf8SequenceAt(std::span<const std::uint8_t> b, std::size_t at) {
    const std::uint8_t lead = b[at];
    std::size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) return 1;
    // Leads 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 only values past
    // U+10FFFF, so both fall through to the broken case.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    // Keeps the payload bits of the lead: the mask is 0x1F for length 2, 0x0F for 3 and 0x07 for
    // 4.
    char32_t cp = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        // The result is then shorter than the lead promises, which is how previewTextLines notices
        // the cut: E2 82 at the end gives 2 instead of 3.
        if (at + i >= b.size()) return b.size() - at;
        if ((b[at + i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b[at + i] & 0x3F);
    }
    // Refuses overlong forms, surrogates and values out of range: E0 80 80 decodes to 0, below the
    // minimum 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

bool validUtf8(std::span<const std::uint8_t> b) {
    for (std::size_t i = 0; i < b.size();) {
        const std::size_t n = utf8SequenceAt(b, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

bool isControl(std::uint8_t c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f'; }

TextCode textCodeOf(std::span<const std::uint8_t> b) {
    // The marks must be tested before the loop, because UTF-16 text usually holds zero bytes and a
    // single zero byte rules out text there.
    if (startsWith(b, {0xFF, 0xFE})) return TextCode::Utf16Le;
    if (startsWith(b, {0xFE, 0xFF})) return TextCode::Utf16Be;
    // Controls may make up at most 2 percent: 1000 bytes may hold 20 of them, but in fewer than 50
    // bytes a single one already gives None.
    std::size_t controls = 0, printable = 0;
    for (const std::uint8_t c : b) {
        if (c == 0) return TextCode::None;
        if (isControl(c) || c == 0x7F) ++controls;
        if ((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r') ++printable;
    }
    // A stray control character or two (an escape, a form feed) is text; a
    // run of them is not.
    if (controls * 50 > b.size()) return TextCode::None;
    if (validUtf8(b)) return TextCode::Utf8;
    // At least 70 percent must be printable ASCII, tab or line break, so 700 of 1000 bytes; bytes
    // from 0x80 up count against it.
    return printable * 10 >= b.size() * 7 ? TextCode::SingleByte : TextCode::None;
}

std::string lowerExtension(std::string_view name) {
    // The last dot counts: "a.tar.gz" gives "gz", and a name without a dot or ending in one gives
    // an empty extension, which is not in the list.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(name.substr(dot + 1));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool hasTextExtension(std::string_view name) {
    static constexpr std::array<std::string_view, 24> kText{"txt", "log",  "csv", "tsv",  "ini", "inf", "cfg", "conf",
                                                            "htm", "html", "xml", "json", "md",  "c",   "h",   "cpp",
                                                            "py",  "sh",   "bat", "srt",  "nfo", "rtf", "tex", "sql"};
    const std::string ext = lowerExtension(name);
    return std::find(kText.begin(), kText.end(), ext) != kText.end();
}

}  // namespace

PreviewKind previewKindOf(std::string_view name, std::span<const std::uint8_t> head) {
    if (head.empty()) return PreviewKind::Nothing;
    if (isPicture(head)) return PreviewKind::Picture;
    switch (textCodeOf(head)) {
        case TextCode::Utf8:
        case TextCode::Utf16Le:
        case TextCode::Utf16Be:
            return PreviewKind::Text;
        case TextCode::SingleByte:
            // Binary data can pass the single-byte test by chance, so here alone the name has to
            // confirm that it is text.
            return hasTextExtension(name) ? PreviewKind::Text : PreviewKind::Hex;
        case TextCode::None:
            break;
    }
    return PreviewKind::Hex;
}

std::vector<std::string> previewTextLines(std::span<const std::uint8_t> head, std::size_t maxLines) {
    // The text as code points, then cut into lines.
    std::string text;
    const TextCode code = textCodeOf(head);
    if (code == TextCode::Utf16Le || code == TextCode::Utf16Be) {
        std::u16string units;
        // Starts behind the two-byte mark; an odd last byte is left out. Little-endian 41 00
        // becomes 0x0041.
        for (std::size_t i = 2; i + 1 < head.size(); i += 2)
            units.push_back(code == TextCode::Utf16Le ? static_cast<char16_t>(head[i] | head[i + 1] << 8)
                                                      : static_cast<char16_t>(head[i] << 8 | head[i + 1]));
        text = fs::utf16ToUtf8(units);
    } else if (code == TextCode::SingleByte) {
        for (const std::uint8_t c : head) fs::appendUtf8(text, fs::windows1252ToCodePoint(c));
    } else {
        // Bytes judged None are decoded here as well, with replacement characters where they are
        // not valid UTF-8.
        std::size_t i = startsWith(head, {0xEF, 0xBB, 0xBF}) ? 3 : 0;
        while (i < head.size()) {
            const std::size_t n = utf8SequenceAt(head, i);
            if (n == 0) {
                // Skipping just one byte lets decoding resume at the next good character: 41 FF 42
                // gives A, U+FFFD, B.
                fs::appendUtf8(text, 0xFFFD);
                ++i;
            } else if (n < utf8Length(head[i])) {
                break;  // a character cut by the end of the head
            } else {
                text.append(reinterpret_cast<const char*>(head.data() + i), n);
                i += n;
            }
        }
    }
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size() && lines.size() < maxLines; ++i) {
        // Going byte by byte is fine in UTF-8, as the bytes of a longer sequence are all 0x80 or
        // above and match none of these tests.
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // Takes CR LF as one break, so "a\r\nb" gives two lines without an empty one between
            // them.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(std::move(line));
            // A moved-from string has an unspecified value, so it is cleared before the next line
            // is collected.
            line.clear();
        } else if (isControl(static_cast<std::uint8_t>(c)) && c != '\t') {
            fs::appendUtf8(line, 0xFFFD);
        } else {
            line.push_back(c);
        }
    }
    // Keeps a last line that has no line break; text that ends in a break gets no extra empty
    // line.
    if (!line.empty() && lines.size() < maxLines) lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> hexViewLines(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> lines;
    // Rounds up to whole rows: 17 bytes need 2.
    lines.reserve((bytes.size() + 15) / 16);
    for (std::size_t offset = 0; offset < bytes.size(); offset += 16) {
        const std::size_t count = std::min<std::size_t>(16, bytes.size() - offset);
        std::string line = fmt::format("{:08x} ", offset);
        std::string ascii;
        for (std::size_t i = 0; i < 16; ++i) {
            if (i == 8) line += ' ';
            if (i < count) {
                const std::uint8_t c = bytes[offset + i];
                line += fmt::format(" {:02x}", c);
                ascii += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
            } else {
                // As wide as one " xx" group, so the text column of a short last row stays
                // aligned.
                line += "   ";
            }
        }
        lines.push_back(line + "  |" + ascii + "|");
    }
    return lines;
}

const char* fileCheckWord(formats::FileCheck check) {
    switch (check) {
        case formats::FileCheck::Intact:
            return "Intact";
        case formats::FileCheck::Damaged:
            return "Damaged";
        case formats::FileCheck::Unchecked:
            return "Not checked";
    }
    return "";
}

std::string previewMarkText(const results::FileRow& row) {
    if (row.isFolder()) return {};
    // The check word leads and the state is appended, as in "Damaged - deleted"; a live file shows
    // the check word alone.
    std::string text = fileCheckWord(row.check);
    switch (row.state()) {
        case results::EntryState::Live:
            break;
        case results::EntryState::Deleted:
            text += " - deleted";
            break;
        case results::EntryState::Overwritten:
            text += " - deleted, partly overwritten: it will not come back whole";
            break;
    }
    return text;
}

}  // namespace salvage::app
