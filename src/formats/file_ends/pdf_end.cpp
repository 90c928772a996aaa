// PDF: the file ends after its last "%%EOF" marker and that line's end. An
// incremental update appends a body, xref and trailer with a "%%EOF" of its
// own, and a linearized file has an early one: after each marker the scan goes
// on when an update follows at once ("N G obj" or "xref"), and stops at
// anything else, at a "%PDF-" at the start of a sector (the next file) or at a
// long run of zero sectors.

#include <cstring>

#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {

namespace {

constexpr std::uint64_t kSector = 512;
// This many zero sectors in a row after a "%%EOF" end the search for updates.
constexpr int kZeroSectorsStop = 16;
// Blank bytes allowed between a "%%EOF" line and the update after it.
constexpr int kMaxBlanks = 64;

struct Mark {
    enum Kind { Eof, NextFile, Zeros, End } kind;
    std::uint64_t at;
};

bool allZero(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// The next "%%EOF" from `from`, unless a sector that starts with "%PDF-" (or,
// with watchZeros, a run of zero sectors) comes first.
Mark nextMark(ByteReader& r, std::uint64_t from, bool watchZeros) {
    constexpr std::string_view kEof = "%%EOF";
    constexpr std::string_view kHeader = "%PDF-";
    std::uint64_t pos = from;
    int zeroSectors = 0;
    for (;;) {
        const auto blk = r.block(pos);
        const std::size_t n = blk.size();
        if (n < kEof.size()) return {Mark::End, pos};
        const std::size_t eof = findPattern(blk, kEof);
        std::uint64_t s = (pos + kSector - 1) / kSector * kSector;
        for (; s < pos + eof && s + kHeader.size() <= pos + n; s += kSector) {
            const std::uint8_t* p = blk.data() + (s - pos);
            if (s > 0 && std::memcmp(p, kHeader.data(), kHeader.size()) == 0) return {Mark::NextFile, s};
            if (watchZeros && s + kSector <= pos + n) {
                zeroSectors = allZero(p, kSector) ? zeroSectors + 1 : 0;
                if (zeroSectors >= kZeroSectorsStop) return {Mark::Zeros, s};
            }
        }
        if (eof < n) return {Mark::Eof, pos + eof};
        pos += n - (kEof.size() - 1);  // a marker may straddle the block's end
    }
}

bool isBlank(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Whether the bytes at `pos` open an incremental update: "xref", or an
// indirect object "12 0 obj".
bool updateFollows(ByteReader& r, std::uint64_t pos) {
    const auto b = r.block(pos);
    std::size_t i = 0;
    for (int k = 0; i < b.size() && isBlank(b[i]) && k < kMaxBlanks; ++k) ++i;
    const std::span<const std::uint8_t> rest = b.subspan(i, std::min<std::size_t>(b.size() - i, 40));
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    if (text.substr(0, 4) == "xref") return true;
    std::size_t j = 0;
    for (int number = 0; number < 2; ++number) {
        const std::size_t start = j;
        while (j < text.size() && isDigit(text[j])) ++j;
        if (j == start || j - start > 10) return false;
        const std::size_t digitsEnd = j;
        while (j < text.size() && isBlank(text[j])) ++j;
        if (j == digitsEnd) return false;
    }
    return text.substr(j, 3) == "obj";
}

}  // namespace

FileEnd pdfEnd(ByteReader& r) {
    const auto h = r.bytes(0, 8);
    if (h.empty()) return unknownEnd();
    if (std::memcmp(h.data(), "%PDF-", 5) != 0 || !isDigit(h[5]) || h[6] != '.' || !isDigit(h[7])) return notAFile();
    std::optional<std::uint64_t> lastEnd;
    std::uint64_t pos = 8;
    for (;;) {
        const Mark m = nextMark(r, pos, lastEnd.has_value());
        if (m.kind != Mark::Eof) return lastEnd ? endsAt(*lastEnd) : unknownEnd();
        std::uint64_t e = m.at + 5;
        auto c = r.u8(e);
        if (c && *c == '\r') c = r.u8(++e);
        if (c && *c == '\n') ++e;
        lastEnd = e;
        if (!updateFollows(r, e)) return endsAt(e);
        pos = e;
    }
}

}  // namespace salvage::formats
