// 7z and RAR archives.
//
// 7z: the 32-byte signature header holds the offset and size of the next
// (final) header, checked by CRCs: the file ends after that header.
//
// RAR 1.5-4.x: blocks (header CRC, type, flags, header size, and for file and
// sub-blocks a packed data size) from the marker block to the end-of-archive
// block 0x7B. RAR 5: blocks (CRC-32, header size and fields as variable-length
// integers, an optional data size) to the end-of-archive header, type 5.

#include <zlib.h>

#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {

namespace {

// CRC-32 of `size` bytes from `offset` (at most one block), or nullopt.
std::optional<std::uint32_t> crcOfBytes(ByteReader& r, std::uint64_t offset, std::size_t size) {
    const auto b = r.bytes(offset, size);
    if (b.size() != size) return std::nullopt;
    return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), b.data(), static_cast<uInt>(size)));
}

// CRC-32 of any number of bytes, read block by block.
constexpr std::string_view kSevenZip{"7z\xBC\xAF\x27\x1C", 6};
constexpr std::string_view kRar4{"Rar!\x1A\x07\x00", 7};
constexpr std::string_view kRar5{"Rar!\x1A\x07\x01\x00", 8};

// A RAR 5 variable-length integer: 7 bits per byte, low first, high bit set
// on all but the last byte; at most 10 bytes.
struct VarInt {
    std::uint64_t value;
    std::size_t length;
};
std::optional<VarInt> varInt(std::span<const std::uint8_t> b, std::size_t at) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 10 && at + i < b.size(); ++i) {
        const std::uint8_t c = b[at + i];
        if (i == 9 && c > 1) return std::nullopt;
        v |= std::uint64_t{c & 0x7Fu} << (7 * i);
        if (!(c & 0x80)) return VarInt{v, i + 1};
    }
    return std::nullopt;
}

FileEnd rar4End(ByteReader& r) {
    constexpr std::uint8_t kArchiveHeader = 0x73;
    constexpr std::uint8_t kEndOfArchive = 0x7B;
    constexpr std::uint16_t kLongBlock = 0x8000;
    constexpr std::uint16_t kLargeFile = 0x0100;
    std::uint64_t pos = kRar4.size();
    for (bool first = true;; first = false) {
        const auto h = r.bytes(pos, 7);
        if (h.empty()) return unknownEnd();
        const std::uint16_t crc = loadLe16(h.data());
        const std::uint8_t type = h[2];
        const std::uint16_t flags = loadLe16(h.data() + 3);
        const std::uint16_t headerSize = loadLe16(h.data() + 5);
        if (first && type != kArchiveHeader) return notAFile();
        if (headerSize < 7 || type < 0x72 || type > 0x7B) return first ? notAFile() : unknownEnd();
        const auto check = crcOfBytes(r, pos + 2, headerSize - 2u);
        if (!check) return unknownEnd();
        if ((*check & 0xFFFF) != crc) return first ? notAFile() : unknownEnd();
        std::uint64_t data = 0;
        const bool fileLike = type == 0x74 || type == 0x7A;
        if ((flags & kLongBlock) || fileLike) {
            const auto size = r.le32(pos + 7);
            if (!size || headerSize < 11) return unknownEnd();
            data = *size;
            if (fileLike && (flags & kLargeFile)) {
                const auto high = r.le32(pos + 32);
                if (!high || headerSize < 36) return unknownEnd();
                data |= std::uint64_t{*high} << 32;
            }
        }
        const std::uint64_t next = pos + headerSize + data;
        if (!r.within(next, 0)) return unknownEnd();
        if (type == kEndOfArchive) return endsAt(next);
        pos = next;
    }
}

FileEnd rar5End(ByteReader& r) {
    constexpr std::uint64_t kMain = 1;
    constexpr std::uint64_t kEncryption = 4;
    constexpr std::uint64_t kEndOfArchive = 5;
    constexpr std::uint64_t kHasExtra = 0x01;
    constexpr std::uint64_t kHasData = 0x02;
    // Header sizes above this are not RAR's (it caps them at 2 MiB).
    constexpr std::uint64_t kMaxHeader = 2 * 1024 * 1024;
    std::uint64_t pos = kRar5.size();
    for (bool first = true;; first = false) {
        const auto h = r.bytes(pos, 4 + 3);
        if (h.empty()) return unknownEnd();
        const std::uint32_t crc = loadLe32(h.data());
        const auto size = varInt(h, 4);
        if (!size || size->value < 2 || size->value > kMaxHeader) return first ? notAFile() : unknownEnd();
        const std::uint64_t headerStart = pos + 4;
        const std::uint64_t headerLength = size->length + size->value;
        const auto check = r.crc32Of(headerStart, headerLength);
        if (!check) return unknownEnd();
        if (*check != crc) return first ? notAFile() : unknownEnd();
        const auto head = r.bytes(headerStart, static_cast<std::size_t>(std::min<std::uint64_t>(headerLength, 64)));
        if (head.empty()) return unknownEnd();
        std::size_t at = size->length;
        const auto type = varInt(head, at);
        if (!type) return unknownEnd();
        at += type->length;
        const auto flags = varInt(head, at);
        if (!flags) return unknownEnd();
        at += flags->length;
        if (first && type->value != kMain) return notAFile();
        if (type->value == kEncryption) return unknownEnd();  // the headers after it are encrypted
        std::uint64_t data = 0;
        if (flags->value & kHasExtra) {
            const auto extra = varInt(head, at);
            if (!extra) return unknownEnd();
            at += extra->length;
        }
        if (flags->value & kHasData) {
            const auto d = varInt(head, at);
            if (!d) return unknownEnd();
            data = d->value;
        }
        const std::uint64_t next = headerStart + headerLength;
        if (next + data < next || !r.within(next, data)) return unknownEnd();
        if (type->value == kEndOfArchive) return endsAt(next + data);
        pos = next + data;
    }
}

}  // namespace

FileEnd sevenZipEnd(ByteReader& r) {
    const auto h = r.bytes(0, 32);
    if (h.empty()) return unknownEnd();
    if (std::string_view(reinterpret_cast<const char*>(h.data()), 6) != kSevenZip || h[6] != 0) return notAFile();
    const auto crc = crcOfBytes(r, 12, 20);
    if (!crc) return unknownEnd();
    const auto again = r.bytes(0, 32);
    if (again.empty()) return unknownEnd();
    if (*crc != loadLe32(again.data() + 8)) return notAFile();
    const std::uint64_t offset = loadLe64(again.data() + 12);
    const std::uint64_t size = loadLe64(again.data() + 20);
    const std::uint32_t headerCrc = loadLe32(again.data() + 28);
    // An archive whose writer never finished it has zeros here.
    if (size == 0) return unknownEnd();
    if (offset > r.limit() || !r.within(32 + offset, size)) return unknownEnd();
    const auto check = r.crc32Of(32 + offset, size);
    if (!check || *check != headerCrc) return unknownEnd();
    return endsAt(32 + offset + size);
}

FileEnd rarEnd(ByteReader& r) {
    if (r.matches(0, kRar5)) return rar5End(r);
    if (r.matches(0, kRar4)) return rar4End(r);
    return r.bytes(0, kRar5.size()).empty() ? unknownEnd() : notAFile();
}

}  // namespace salvage::formats
