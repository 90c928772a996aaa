#include "scanlog/archive_text.h"

#include "fs/utf16_name.h"

namespace salvage::scanlog {

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

char32_t nextCodePoint(std::string_view s, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t extra = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (extra > s.size() - pos - 1) {
        ++pos;
        return 0xFFFD;
    }
    for (std::size_t i = 1; i <= extra; ++i) {
        const auto c = static_cast<unsigned char>(s[pos + i]);
        if (!isContinuation(c)) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += extra + 1;
    return cp;
}

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // ASCII runs are the common case: one byte, one unit.
        if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
            ++pos;
            ++units;
            continue;
        }
        units += nextCodePoint(utf8, pos) >= 0x10000 ? 2 : 1;
    }
    return units;
}

void appendUtf16Unit(std::string& out, std::uint16_t unit, std::uint16_t& pendingHigh) {
    if (pendingHigh != 0) {
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            fs::appendUtf8(out, 0x10000 + ((char32_t{pendingHigh} - 0xD800) << 10) + (unit - 0xDC00));
            pendingHigh = 0;
            return;
        }
        fs::appendUtf8(out, 0xFFFD);
        pendingHigh = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        pendingHigh = unit;
    } else if (unit < 0x80) {
        out.push_back(static_cast<char>(unit));
    } else {
        fs::appendUtf8(out, unit);  // a lone low surrogate becomes U+FFFD there
    }
}

void finishUtf16(std::string& out, std::uint16_t& pendingHigh) {
    if (pendingHigh != 0) fs::appendUtf8(out, 0xFFFD);
    pendingHigh = 0;
}

}  // namespace salvage::scanlog
