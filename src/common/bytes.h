#pragma once
// Little-endian reads from byte buffers. On-disk structures are decoded with
// these, never by casting packed structs. The checked forms return nullopt
// when the field would run past the buffer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace salvage {

using ByteSpan = std::span<const std::uint8_t>;

inline std::uint8_t le8(const std::uint8_t* p, std::size_t off) { return p[off]; }

inline std::uint16_t le16(const std::uint8_t* p, std::size_t off) {
    return static_cast<std::uint16_t>(p[off] | (p[off + 1] << 8));
}

inline std::uint32_t le32(const std::uint8_t* p, std::size_t off) {
    return static_cast<std::uint32_t>(p[off]) | (static_cast<std::uint32_t>(p[off + 1]) << 8) |
           (static_cast<std::uint32_t>(p[off + 2]) << 16) | (static_cast<std::uint32_t>(p[off + 3]) << 24);
}

inline std::uint64_t le64(const std::uint8_t* p, std::size_t off) {
    return static_cast<std::uint64_t>(le32(p, off)) | (static_cast<std::uint64_t>(le32(p, off + 4)) << 32);
}

// Unsigned little-endian value of `width` bytes (0..8).
inline std::uint64_t leN(const std::uint8_t* p, std::size_t off, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t i = width; i-- > 0;) v = (v << 8) | p[off + i];
    return v;
}

inline bool fits(ByteSpan b, std::size_t off, std::size_t width) {
    return off <= b.size() && width <= b.size() - off;
}

inline std::optional<std::uint8_t> read8(ByteSpan b, std::size_t off) {
    if (!fits(b, off, 1)) return std::nullopt;
    return b[off];
}
inline std::optional<std::uint16_t> read16(ByteSpan b, std::size_t off) {
    if (!fits(b, off, 2)) return std::nullopt;
    return le16(b.data(), off);
}
inline std::optional<std::uint32_t> read32(ByteSpan b, std::size_t off) {
    if (!fits(b, off, 4)) return std::nullopt;
    return le32(b.data(), off);
}
inline std::optional<std::uint64_t> read64(ByteSpan b, std::size_t off) {
    if (!fits(b, off, 8)) return std::nullopt;
    return le64(b.data(), off);
}

// True when the bytes at `off` spell `text` exactly.
inline bool bytesEqual(ByteSpan b, std::size_t off, std::string_view text) {
    if (!fits(b, off, text.size())) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (b[off + i] != static_cast<std::uint8_t>(text[i])) return false;
    return true;
}

// Sectors are counted and addressed in units of 512 bytes everywhere, whatever
// the device's own sector size; the device maps them to its bytes.
inline constexpr std::uint64_t kSectorSize = 512;

// A 512-byte sector ends in the boot signature 0x55 0xAA.
inline bool hasBootSignature(ByteSpan sector) {
    return sector.size() >= kSectorSize && sector[510] == 0x55 && sector[511] == 0xAA;
}

}  // namespace salvage
