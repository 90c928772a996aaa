#include "formats/byte_source.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace salvage::formats {

std::size_t MemoryByteSource::read(std::uint64_t offset, std::uint8_t* out, std::size_t size) {
    if (offset >= bytes_.size()) return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes_.size() - offset));
    std::memcpy(out, bytes_.data() + offset, n);
    return n;
}

namespace {

// The window holds two blocks, so a span of up to one block starting anywhere
// in the first half is served without another read.
constexpr std::size_t kWindowSize = 2 * ByteReader::kBlockSize;
constexpr std::uint64_t kAlignment = 512;

// Window buffers of the readers that ended on this thread, for the next ones
// (readers nest only a few deep).
constexpr std::size_t kStockedBuffers = 8;
thread_local std::vector<std::unique_ptr<std::uint8_t[]>> stockedBuffers;

std::unique_ptr<std::uint8_t[]> takeBuffer() {
    if (stockedBuffers.empty()) return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kWindowSize]);
    std::unique_ptr<std::uint8_t[]> buffer = std::move(stockedBuffers.back());
    stockedBuffers.pop_back();
    return buffer;
}

}  // namespace

std::size_t findPattern(std::span<const std::uint8_t> data, std::string_view pattern) {
    const std::size_t m = pattern.size();
    if (m == 0 || data.size() < m) return data.size();
    const auto first = static_cast<std::uint8_t>(pattern[0]);
    const std::uint8_t* p = data.data();
    const std::uint8_t* const last = data.data() + (data.size() - m);  // last possible start
    while (p <= last) {
        const auto* hit =
            static_cast<const std::uint8_t*>(std::memchr(p, first, static_cast<std::size_t>(last - p) + 1));
        if (hit == nullptr) break;
        if (std::memcmp(hit + 1, pattern.data() + 1, m - 1) == 0) return static_cast<std::size_t>(hit - data.data());
        p = hit + 1;
    }
    return data.size();
}

ByteReader::ByteReader(ByteSource& source, std::uint64_t limit) : source_(source), limit_(limit), end_(limit) {}

ByteReader::~ByteReader() {
    if (buffer_ && stockedBuffers.size() < kStockedBuffers) stockedBuffers.push_back(std::move(buffer_));
}

bool ByteReader::load(std::uint64_t offset, std::size_t size) {
    if (offset >= windowStart_ && offset - windowStart_ <= windowSize_ && size <= windowSize_ - (offset - windowStart_))
        return true;
    if (offset > end_ || size > end_ - offset) return false;
    // No more than the limit allows: a small candidate gets a small buffer.
    if (!buffer_) {
        buffer_ = takeBuffer();
        bufferSize_ = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowSize, limit_));
    }
    // Windows start on a 512-byte boundary of the candidate (whose offset 0
    // is a sector's start), so the source reads whole sectors but at the limit.
    const std::uint64_t start = offset / kAlignment * kAlignment;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(bufferSize_, end_ - start));
    const std::size_t got = std::min(source_.read(start, buffer_.get(), want), want);
    windowStart_ = start;
    windowSize_ = got;
    if (got < want) end_ = start + got;
    return got >= offset - start && got - (offset - start) >= size;
}

std::span<const std::uint8_t> ByteReader::bytes(std::uint64_t offset, std::size_t size) {
    if (size > kBlockSize || !load(offset, size)) return {};
    return {buffer_.get() + (offset - windowStart_), size};
}

std::span<const std::uint8_t> ByteReader::block(std::uint64_t offset) {
    if (offset >= end_) return {};
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, end_ - offset));
    if (!load(offset, wanted)) {
        // A short read: hand out what did arrive from `offset`.
        if (offset < windowStart_ || offset - windowStart_ >= windowSize_) return {};
    }
    const std::size_t at = static_cast<std::size_t>(offset - windowStart_);
    return {buffer_.get() + at, windowSize_ - at};
}

std::optional<std::uint32_t> ByteReader::crc32Of(std::uint64_t offset, std::uint64_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const auto blk = block(offset);
        if (blk.empty()) return std::nullopt;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(blk.size(), size));
        crc = crc32(crc, blk.data(), static_cast<uInt>(n));
        offset += n;
        size -= n;
    }
    return static_cast<std::uint32_t>(crc);
}

std::optional<std::uint8_t> ByteReader::u8(std::uint64_t offset) {
    const auto b = bytes(offset, 1);
    if (b.empty()) return std::nullopt;
    return b[0];
}
std::optional<std::uint16_t> ByteReader::be16(std::uint64_t offset) {
    const auto b = bytes(offset, 2);
    if (b.empty()) return std::nullopt;
    return loadBe16(b.data());
}
std::optional<std::uint32_t> ByteReader::be32(std::uint64_t offset) {
    const auto b = bytes(offset, 4);
    if (b.empty()) return std::nullopt;
    return loadBe32(b.data());
}
std::optional<std::uint64_t> ByteReader::be64(std::uint64_t offset) {
    const auto b = bytes(offset, 8);
    if (b.empty()) return std::nullopt;
    return loadBe64(b.data());
}
std::optional<std::uint16_t> ByteReader::le16(std::uint64_t offset) {
    const auto b = bytes(offset, 2);
    if (b.empty()) return std::nullopt;
    return loadLe16(b.data());
}
std::optional<std::uint32_t> ByteReader::le32(std::uint64_t offset) {
    const auto b = bytes(offset, 4);
    if (b.empty()) return std::nullopt;
    return loadLe32(b.data());
}
std::optional<std::uint64_t> ByteReader::le64(std::uint64_t offset) {
    const auto b = bytes(offset, 8);
    if (b.empty()) return std::nullopt;
    return loadLe64(b.data());
}

bool ByteReader::matches(std::uint64_t offset, std::string_view text) {
    const auto b = bytes(offset, text.size());
    return b.size() == text.size() && (text.empty() || std::memcmp(b.data(), text.data(), text.size()) == 0);
}

std::optional<std::uint64_t> ByteReader::find(std::uint64_t from, std::uint64_t to, std::string_view pattern) {
    const std::size_t m = pattern.size();
    if (m == 0 || m > kBlockSize) return std::nullopt;
    std::uint64_t pos = from;
    while (pos < to && to - pos >= m) {
        const auto blk = block(pos);
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(blk.size(), to - pos));
        if (n < m) break;  // the readable bytes end here
        const std::size_t hit = findPattern(blk.first(n), pattern);
        if (hit < n) return pos + hit;
        pos += n - (m - 1);  // a match may straddle the block's end
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ByteReader::findByte(std::uint64_t from, std::uint64_t to, std::uint8_t value) {
    std::uint64_t pos = from;
    while (pos < to) {
        const auto blk = block(pos);
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(blk.size(), to - pos));
        if (n == 0) break;
        if (const void* hit = std::memchr(blk.data(), value, n))
            return pos + static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - blk.data());
        pos += n;
    }
    return std::nullopt;
}

}  // namespace salvage::formats
