// Text formats: RTF by its braces, XML by its root element, HTML by its
// closing tag. The scans run over blocks in place; bytes that no text holds
// (NUL, most control characters) end them with no verdict.

#include <cstring>

#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {

namespace {

constexpr std::uint64_t kSector = 512;

bool isControl(std::uint8_t c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f'; }

// Offset past one line end (CR LF, LF or CR) at `pos`, or `pos`.
std::uint64_t afterLineEnd(ByteReader& r, std::uint64_t pos) {
    const auto c = r.u8(pos);
    if (c && *c == '\r') {
        const auto n = r.u8(pos + 1);
        return (n && *n == '\n') ? pos + 2 : pos + 1;
    }
    return (c && *c == '\n') ? pos + 1 : pos;
}

char lower(std::uint8_t c) { return static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c); }

bool startsWithNoCase(std::span<const std::uint8_t> b, std::size_t at, std::string_view text) {
    if (at + text.size() > b.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (lower(b[at + i]) != text[i]) return false;
    return true;
}

}  // namespace

// RTF: "{\rtf", then groups; a backslash escapes the next character (so "\{"
// and "\}" are text) and "\binN " carries N bytes of binary data. The file
// ends at the brace that closes the first group, and its line end.
FileEnd rtfEnd(ByteReader& r) {
    if (!r.matches(0, "{\\rtf")) return r.bytes(0, 5).empty() ? unknownEnd() : notAFile();
    std::uint64_t depth = 0;
    std::uint64_t pos = 0;
    bool escaped = false;
    for (;;) {
        const auto blk = r.block(pos);
        if (blk.empty()) return unknownEnd();
        std::size_t i = 0;
        for (; i < blk.size(); ++i) {
            const std::uint8_t c = blk[i];
            if (escaped) {
                escaped = false;
                if (c == 'b' && i + 3 < blk.size() && blk[i + 1] == 'i' && blk[i + 2] == 'n') break;  // read below
                continue;
            }
            if (c == '\\') {
                escaped = true;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}') {
                if (depth == 0) return unknownEnd();
                if (--depth == 0) return endsAt(afterLineEnd(r, pos + i + 1));
            } else if (c == 0 || (isControl(c) && c != 0x1A)) {
                return pos + i < 6 ? notAFile() : unknownEnd();
            }
        }
        if (i < blk.size()) {
            // "\binN": N bytes of data follow the control word and one space.
            std::uint64_t at = pos + i + 3;
            std::uint64_t n = 0;
            int digits = 0;
            for (auto d = r.u8(at); d && *d >= '0' && *d <= '9' && digits < 10; d = r.u8(++at), ++digits)
                n = n * 10 + (*d - '0');
            const auto space = r.u8(at);
            if (space && *space == ' ') ++at;
            if (!r.within(at, n)) return unknownEnd();
            pos = at + n;
            continue;
        }
        pos += blk.size();
    }
}

namespace {

// Offset past the first `close` at or after `pos`, or nullopt.
std::optional<std::uint64_t> skipPast(ByteReader& r, std::uint64_t pos, std::string_view close) {
    const auto at = r.find(pos, r.limit(), close);
    if (!at) return std::nullopt;
    return *at + close.size();
}

// Offset past the '>' that ends a tag opened at `pos`, minding quoted
// attribute values; `selfClosing` tells whether it ended in "/>".
std::optional<std::uint64_t> endOfTag(ByteReader& r, std::uint64_t pos, bool& selfClosing) {
    std::uint8_t quote = 0;
    std::uint8_t last = 0;
    for (;;) {
        const auto blk = r.block(pos);
        if (blk.empty()) return std::nullopt;
        for (std::size_t i = 0; i < blk.size(); ++i) {
            const std::uint8_t c = blk[i];
            if (c == 0) return std::nullopt;
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                selfClosing = last == '/';
                return pos + i + 1;
            }
            last = c;
        }
        pos += blk.size();
    }
}

}  // namespace

// XML: the prolog (declaration, comments, processing instructions, DOCTYPE),
// then the root element: start tags open, end tags close, comments, CDATA
// sections and processing instructions are skipped whole. The file ends after
// the root's end tag and its line end.
FileEnd xmlEnd(ByteReader& r) {
    std::uint64_t pos = 0;
    // A byte order mark may come first.
    if (r.matches(0, "\xEF\xBB\xBF")) pos = 3;
    const auto first = r.u8(pos);
    if (!first) return unknownEnd();
    if (*first != '<') return notAFile();
    std::uint64_t depth = 0;
    bool sawRoot = false;
    for (;;) {
        const auto lt = r.findByte(pos, r.limit(), '<');
        if (!lt) return unknownEnd();
        // The text before it must be text.
        for (std::uint64_t at = pos; at < *lt;) {
            const auto blk = r.block(at);
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(blk.size(), *lt - at));
            if (n == 0) return unknownEnd();
            for (std::size_t i = 0; i < n; ++i)
                if (blk[i] == 0 || isControl(blk[i])) return sawRoot ? unknownEnd() : notAFile();
            at += n;
        }
        pos = *lt;
        const auto head = r.bytes(pos, 2);
        if (head.empty()) return unknownEnd();
        const std::uint8_t second = head[1];  // the span does not outlive the next read
        std::optional<std::uint64_t> next;
        if (r.matches(pos, "<!--")) {
            next = skipPast(r, pos + 4, "-->");
        } else if (r.matches(pos, "<![CDATA[")) {
            if (!sawRoot) return notAFile();
            next = skipPast(r, pos + 9, "]]>");
        } else if (second == '?') {
            next = skipPast(r, pos + 2, "?>");
        } else if (second == '!') {
            // DOCTYPE, with an internal subset in brackets.
            const auto close = r.findByte(pos, r.limit(), '>');
            const auto bracket = close ? r.findByte(pos, *close, '[') : std::nullopt;
            if (bracket) {
                next = skipPast(r, *bracket, "]");
                if (next) next = skipPast(r, *next, ">");
            } else if (close) {
                next = *close + 1;
            }
        } else if (second == '/') {
            bool unused = false;
            next = endOfTag(r, pos, unused);
            if (!next) return unknownEnd();
            if (depth == 0) return sawRoot ? unknownEnd() : notAFile();
            if (--depth == 0) return endsAt(afterLineEnd(r, *next));
        } else {
            const std::uint8_t c = second;
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80))
                return sawRoot ? unknownEnd() : notAFile();
            if (sawRoot && depth == 0) return unknownEnd();  // a second root
            bool selfClosing = false;
            next = endOfTag(r, pos, selfClosing);
            if (!next) return unknownEnd();
            sawRoot = true;
            if (selfClosing) {
                if (depth == 0) return endsAt(afterLineEnd(r, *next));
            } else {
                ++depth;
            }
        }
        if (!next) return unknownEnd();
        pos = *next;
    }
}

// HTML: the first "</html>" (any case), and its line end; the search stops at
// a sector that starts another HTML file.
FileEnd htmlEnd(ByteReader& r) {
    // The first tag must be text.
    const auto start = r.block(0);
    if (start.empty()) return unknownEnd();
    const std::size_t head = std::min<std::size_t>(start.size(), 64);
    for (std::size_t i = 0; i < head && (i == 0 || start[i - 1] != '>'); ++i)
        if (start[i] == 0 || isControl(start[i])) return notAFile();
    std::uint64_t pos = 0;
    for (;;) {
        const auto blk = r.block(pos);
        const std::size_t n = blk.size();
        if (n < 7) return unknownEnd();
        for (std::size_t i = 0; i + 7 <= n; ++i) {
            const void* lt = std::memchr(blk.data() + i, '<', n - 6 - i);
            if (lt == nullptr) break;
            i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lt) - blk.data());
            const std::uint64_t at = pos + i;
            if (at > 0 && at % kSector == 0 &&
                (startsWithNoCase(blk, i, "<!doctype html") || startsWithNoCase(blk, i, "<html")))
                return unknownEnd();
            if (startsWithNoCase(blk, i, "</html>")) return endsAt(afterLineEnd(r, at + 7));
        }
        pos += n - 6;
    }
}

}  // namespace salvage::formats
