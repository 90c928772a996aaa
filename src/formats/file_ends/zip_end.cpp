// ZIP and the formats built on it (DOCX XLSX PPTX, ODT ODS ODP): local file
// headers are walked by their sizes to the central directory, whose entries
// lead to the end-of-central-directory record (after a ZIP64 end record and
// its locator where present); the file ends after that record's comment.
// Entries whose sizes follow in a data descriptor cannot be skipped by their
// header: from the first of them on, the end record is searched for and
// believed only when the central directory it points to lies just before it.
// The names in the central directory tell the office formats apart.

#include <array>

#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {

namespace {

constexpr std::string_view kLocal{"PK\x03\x04", 4};
constexpr std::string_view kCentral{"PK\x01\x02", 4};
constexpr std::string_view kEnd{"PK\x05\x06", 4};
constexpr std::string_view kEnd64{"PK\x06\x06", 4};
constexpr std::string_view kLocator64{"PK\x06\x07", 4};
constexpr std::string_view kDescriptor{"PK\x07\x08", 4};

// Local file header: flags @6, method @8, compressed size @18, uncompressed
// size @22, name length @26, extra length @28; the name follows at 30.
constexpr std::size_t kLocalSize = 30;
// Central directory entry: method @10, compressed size @20, name length @28,
// extra length @30, comment length @32, local header offset @42; name at 46.
constexpr std::size_t kCentralSize = 46;
// End of central directory: entries @10, directory size @12, directory
// offset @16, comment length @20.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::uint16_t kFlagDescriptor = 0x0008;
constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;

bool knownMethod(std::uint16_t m) {
    return m <= 20 || m == 93 || m == 94 || m == 95 || m == 96 || m == 97 || m == 98 || m == 99;
}

// The compressed size from the ZIP64 extra field (id 1) of a local header,
// whose uncompressed size comes first when both are 0xFFFFFFFF.
std::optional<std::uint64_t> zip64CompressedSize(ByteReader& r, std::uint64_t extra, std::uint16_t extraLength,
                                                 bool uncompressedToo) {
    const auto e = r.bytes(extra, extraLength);
    if (e.size() != extraLength) return std::nullopt;
    for (std::size_t i = 0; i + 4 <= e.size();) {
        const std::uint16_t id = loadLe16(e.data() + i);
        const std::uint16_t len = loadLe16(e.data() + i + 2);
        if (i + 4 + len > e.size()) break;
        if (id == 0x0001) {
            const std::size_t at = uncompressedToo ? 8 : 0;
            if (at + 8 > len) return std::nullopt;
            return loadLe64(e.data() + i + 4 + at);
        }
        i += 4 + std::size_t{len};
    }
    return std::nullopt;
}

struct Directory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The central directory that the end record at `at` points to, when it lies
// just before the record (or before its ZIP64 end record) and starts with an
// entry (or is empty).
std::optional<Directory> directoryOfEnd(ByteReader& r, std::uint64_t at) {
    const auto e = r.bytes(at, kEndSize);
    if (e.empty()) return std::nullopt;
    Directory dir{loadLe32(e.data() + 16), loadLe32(e.data() + 12)};
    const std::uint16_t entries = loadLe16(e.data() + 10);  // `e` is not read again after other reads
    std::uint64_t directoryEnd = at;
    if (dir.offset == kZip64Marker || dir.size == kZip64Marker) {
        if (at < kLocatorSize) return std::nullopt;
        const auto loc = r.bytes(at - kLocatorSize, kLocatorSize);
        if (loc.empty()) return std::nullopt;
        if (std::string_view(reinterpret_cast<const char*>(loc.data()), 4) != kLocator64) {
            // Streamed ZIP64 archives may mark the offset without writing the
            // ZIP64 records: the directory then ends at this record.
            if (dir.size == kZip64Marker || dir.size > at) return std::nullopt;
            dir.offset = at - dir.size;
            return r.matches(dir.offset, kCentral) ? std::optional(dir) : std::nullopt;
        }
        const std::uint64_t end64 = loadLe64(loc.data() + 8);
        const auto rec = r.bytes(end64, 56);
        if (rec.empty() || std::string_view(reinterpret_cast<const char*>(rec.data()), 4) != kEnd64)
            return std::nullopt;
        const std::uint64_t recordSize = loadLe64(rec.data() + 4);
        if (recordSize < 44 || end64 + 12 + recordSize != at - kLocatorSize) return std::nullopt;
        dir = {loadLe64(rec.data() + 48), loadLe64(rec.data() + 40)};
        directoryEnd = end64;
    }
    if (dir.offset > directoryEnd || dir.size != directoryEnd - dir.offset) return std::nullopt;
    if (dir.size == 0) return entries == 0 ? std::optional(dir) : std::nullopt;
    if (!r.matches(dir.offset, kCentral)) return std::nullopt;
    return dir;
}

// The end of the archive whose end record is the first valid one at or after
// `from`: the record's offset, or nullopt.
std::optional<std::uint64_t> searchEndRecord(ByteReader& r, std::uint64_t from) {
    std::uint64_t pos = from;
    while (auto hit = r.find(pos, r.limit(), kEnd)) {
        if (directoryOfEnd(r, *hit)) return *hit;
        pos = *hit + 1;
    }
    return std::nullopt;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The office type named by the entries of the central directory.
std::string officeType(ByteReader& r, const Directory& dir) {
    bool contentTypes = false;
    bool word = false;
    bool excel = false;
    bool powerPoint = false;
    std::optional<std::uint64_t> mimetype;
    std::uint64_t pos = dir.offset;
    const std::uint64_t end = dir.offset + dir.size;
    while (pos + kCentralSize <= end) {
        const auto c = r.bytes(pos, kCentralSize);
        if (c.empty() || std::string_view(reinterpret_cast<const char*>(c.data()), 4) != kCentral) break;
        const std::uint16_t nameLength = loadLe16(c.data() + 28);
        const std::uint64_t next =
            pos + kCentralSize + nameLength + loadLe16(c.data() + 30) + std::uint64_t{loadLe16(c.data() + 32)};
        const std::uint64_t localOffset = loadLe32(c.data() + 42);
        const auto n = r.bytes(pos + kCentralSize, nameLength);
        const std::string_view name(reinterpret_cast<const char*>(n.data()), n.size());
        if (name == "[Content_Types].xml") contentTypes = true;
        if (startsWith(name, "word/")) word = true;
        if (startsWith(name, "xl/")) excel = true;
        if (startsWith(name, "ppt/")) powerPoint = true;
        if (name == "mimetype") mimetype = localOffset;
        pos = next;
    }
    if (contentTypes) {
        if (word) return "DOCX";
        if (excel) return "XLSX";
        if (powerPoint) return "PPTX";
    }
    if (mimetype) {
        // The "mimetype" entry is stored uncompressed; its content names the type.
        const auto h = r.bytes(*mimetype, kLocalSize);
        if (h.empty() || std::string_view(reinterpret_cast<const char*>(h.data()), 4) != kLocal ||
            loadLe16(h.data() + 8) != 0)
            return {};
        const std::uint64_t size = std::min<std::uint32_t>(loadLe32(h.data() + 18), 80);
        const auto data = r.bytes(*mimetype + kLocalSize + loadLe16(h.data() + 26) + loadLe16(h.data() + 28), size);
        const std::string_view type(reinterpret_cast<const char*>(data.data()), data.size());
        constexpr std::string_view kPrefix = "application/vnd.oasis.opendocument.";
        if (!startsWith(type, kPrefix)) return {};
        const std::string_view kind = type.substr(kPrefix.size());
        if (startsWith(kind, "text")) return "ODT";
        if (startsWith(kind, "spreadsheet")) return "ODS";
        if (startsWith(kind, "presentation")) return "ODP";
    }
    return {};
}

// The archive's end given its end record's offset.
FileEnd endAtRecord(ByteReader& r, std::uint64_t at) {
    const auto dir = directoryOfEnd(r, at);
    const auto commentLength = r.le16(at + 20);
    if (!dir || !commentLength) return unknownEnd();
    const std::uint64_t end = at + kEndSize + *commentLength;
    std::string refined = officeType(r, *dir);
    if (!r.within(end, 0)) return FileEnd{EndVerdict::Unknown, 0, std::move(refined)};
    return endsAt(end, std::move(refined));
}

// Walks the central directory from `pos` to the end record after it.
std::optional<std::uint64_t> walkDirectory(ByteReader& r, std::uint64_t pos) {
    while (r.matches(pos, kCentral)) {
        const auto c = r.bytes(pos, kCentralSize);
        if (c.empty()) return std::nullopt;
        pos +=
            kCentralSize + loadLe16(c.data() + 28) + loadLe16(c.data() + 30) + std::uint64_t{loadLe16(c.data() + 32)};
    }
    if (r.matches(pos, kEnd64)) {
        const auto size = r.le64(pos + 4);
        if (!size || *size > r.limit()) return std::nullopt;
        pos += 12 + *size;
        if (!r.matches(pos, kLocator64)) return std::nullopt;
        pos += kLocatorSize;
    }
    if (!r.matches(pos, kEnd)) return std::nullopt;
    return pos;
}

}  // namespace

FileEnd zipEnd(ByteReader& r) {
    const auto first = r.bytes(0, kLocalSize);
    if (first.empty()) return unknownEnd();
    const std::string_view sig(reinterpret_cast<const char*>(first.data()), 4);
    if (sig == kEnd) return directoryOfEnd(r, 0) ? endAtRecord(r, 0) : notAFile();
    if (sig != kLocal) return notAFile();
    if (loadLe16(first.data() + 26) == 0 || !knownMethod(loadLe16(first.data() + 8)) || first[4] > 100)
        return notAFile();

    std::uint64_t pos = 0;
    for (;;) {
        const auto h = r.bytes(pos, kLocalSize);
        if (h.empty()) return unknownEnd();
        const std::string_view s(reinterpret_cast<const char*>(h.data()), 4);
        if (s == kCentral) {
            if (const auto at = walkDirectory(r, pos)) return endAtRecord(r, *at);
            break;
        }
        if (s != kLocal) break;
        const std::uint16_t flags = loadLe16(h.data() + 6);
        const std::uint16_t nameLength = loadLe16(h.data() + 26);
        const std::uint16_t extraLength = loadLe16(h.data() + 28);
        std::uint64_t size = loadLe32(h.data() + 18);
        const bool zip64 = size == kZip64Marker;
        if (zip64) {
            const auto big = zip64CompressedSize(r, pos + kLocalSize + nameLength, extraLength,
                                                 loadLe32(h.data() + 22) == kZip64Marker);
            if (!big) break;
            size = *big;
        }
        if ((flags & kFlagDescriptor) && size == 0) break;  // the size follows the data
        const std::uint64_t data = pos + kLocalSize + nameLength + extraLength;
        if (!r.within(data, size)) return unknownEnd();
        pos = data + size;
        if (flags & kFlagDescriptor) {
            const std::uint64_t fields = zip64 ? 20 : 12;
            pos += r.matches(pos, kDescriptor) ? 4 + fields : fields;
        }
    }
    const auto at = searchEndRecord(r, pos);
    if (!at) return unknownEnd();
    return endAtRecord(r, *at);
}

}  // namespace salvage::formats
