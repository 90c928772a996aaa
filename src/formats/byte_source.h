#pragma once
// Byte access for the file-end rules: a file's bytes through a ByteSource,
// and a buffered reader that every rule walks them with.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace salvage::formats {

// Random access to the bytes of a file (a carve candidate: offset 0 = the
// first byte of the sector that holds its header). read() returns how many bytes it placed in
// `out` (fewer at the end of the range or on a failed read; 0 past the end).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t read(std::uint64_t offset, std::uint8_t* out, std::size_t size) = 0;
};

// A source over bytes in memory (tests, fuzz targets).
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t read(std::uint64_t offset, std::uint8_t* out, std::size_t size) override;

private:
    std::span<const std::uint8_t> bytes_;
};

// Big- and little-endian loads from a byte pointer; the caller has checked
// that the bytes are there.
inline std::uint16_t loadBe16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t loadBe24(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | std::uint32_t{p[2]};
}
inline std::uint32_t loadBe32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}
inline std::uint64_t loadBe64(const std::uint8_t* p) { return (std::uint64_t{loadBe32(p)} << 32) | loadBe32(p + 4); }
inline std::uint16_t loadLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t loadLe24(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
}
inline std::uint32_t loadLe32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
inline std::uint64_t loadLe64(const std::uint8_t* p) {
    return std::uint64_t{loadLe32(p)} | (std::uint64_t{loadLe32(p + 4)} << 32);
}

// Offset of the first occurrence of `pattern` in `data` that fits entirely, or
// data.size() when there is none.
std::size_t findPattern(std::span<const std::uint8_t> data, std::string_view pattern);

// Buffered, bounds-checked reads of a candidate for the file-end rules. Every
// access stays below `limit` and inside what the source delivered: a short
// read ends the readable range there. The source is read in large blocks into
// one fixed buffer, so a rule that walks small fields costs one read() per
// block, not one per field.
class ByteReader {
public:
    // Largest span bytes() hands out, and the least block() returns while
    // that many bytes remain.
    static constexpr std::size_t kBlockSize = 64 * 1024;

    ByteReader(ByteSource& source, std::uint64_t limit);
    ~ByteReader();
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    std::uint64_t limit() const { return limit_; }
    // Whether `size` bytes from `offset` lie within the limit (not whether
    // they can be read).
    bool within(std::uint64_t offset, std::uint64_t size) const { return offset <= limit_ && size <= limit_ - offset; }

    // Exactly `size` bytes (at most kBlockSize) at `offset`, or an empty span
    // when any of them lies past the limit or could not be read. Valid until
    // the next call on this reader (any read may move the window): copy what
    // is needed before reading again.
    std::span<const std::uint8_t> bytes(std::uint64_t offset, std::size_t size);
    // The bytes from `offset` on, as many as one buffer holds (kBlockSize or
    // more while they remain); empty at the end of what can be read.
    std::span<const std::uint8_t> block(std::uint64_t offset);

    // The CRC-32 (zlib's) of `size` bytes from `offset`; nullopt when any
    // of them cannot be read.
    std::optional<std::uint32_t> crc32Of(std::uint64_t offset, std::uint64_t size);

    std::optional<std::uint8_t> u8(std::uint64_t offset);
    std::optional<std::uint16_t> be16(std::uint64_t offset);
    std::optional<std::uint32_t> be32(std::uint64_t offset);
    std::optional<std::uint64_t> be64(std::uint64_t offset);
    std::optional<std::uint16_t> le16(std::uint64_t offset);
    std::optional<std::uint32_t> le32(std::uint64_t offset);
    std::optional<std::uint64_t> le64(std::uint64_t offset);
    // Whether the bytes at `offset` spell `text`.
    bool matches(std::uint64_t offset, std::string_view text);

    // First offset in [from, to) where `pattern` starts and ends at or before
    // `to` (clipped to what can be read), or nullopt.
    std::optional<std::uint64_t> find(std::uint64_t from, std::uint64_t to, std::string_view pattern);
    std::optional<std::uint64_t> findByte(std::uint64_t from, std::uint64_t to, std::uint8_t value);

    // Where the readable bytes end as far as known: the limit, or where a
    // read came back short.
    std::uint64_t knownEnd() const { return end_; }

    // A rule that stops at a bound of its own (not at a failed structure)
    // says so here: its Unknown then tells nothing about the file.
    void markUndecided() { undecided_ = true; }
    bool undecided() const { return undecided_; }

private:
    // Makes the window start at or before `offset` and hold `size` bytes from
    // it when they can be read; returns false otherwise.
    bool load(std::uint64_t offset, std::size_t size);

    ByteSource& source_;
    std::uint64_t limit_;
    std::uint64_t end_;  // limit_, lowered where a read came back short
    // Taken from a per-thread stock when first needed and handed back: a
    // reader per candidate allocates nothing and zero-fills nothing.
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t bufferSize_ = 0;
    std::uint64_t windowStart_ = 0;
    std::size_t windowSize_ = 0;
    bool undecided_ = false;
};

}  // namespace salvage::formats
