#include "scanlog/archive_reader.h"

#include <algorithm>
#include <cstring>

#include "fs/utf16_name.h"
#include "scanlog/archive_text.h"

namespace salvage::scanlog {

std::size_t MemorySource::read(std::span<std::uint8_t> out) {
    const std::size_t n = std::min(out.size(), bytes_.size() - pos_);
    std::memcpy(out.data(), bytes_.data() + pos_, n);
    pos_ += n;
    return n;
}

bool ArchiveReader::fail() {
    failed_ = true;
    begin_ = end_ = 0;
    return false;
}

bool ArchiveReader::fill(std::size_t bytes) {
    if (failed_) return false;
    if (end_ - begin_ >= bytes) return true;
    // Keep the unread tail at the front and top the buffer up behind it.
    if (begin_ != 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    while (end_ < bytes) {
        const std::size_t n = source_.read(std::span<std::uint8_t>(buffer_.data() + end_, kBufferSize - end_));
        if (n == 0) return false;
        end_ += n;
    }
    return true;
}

bool ArchiveReader::take(std::uint8_t* out, std::size_t bytes) {
    if (!fill(bytes)) return fail();
    std::memcpy(out, buffer_.data() + begin_, bytes);
    begin_ += bytes;
    return true;
}

bool ArchiveReader::atEnd() {
    if (failed_) return false;
    return !fill(1) && !source_.failed();
}

bool ArchiveReader::readQ64(std::uint64_t& value) {
    std::uint8_t b[8];
    if (!take(b, 8)) return false;
    value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | b[i];
    return true;
}

bool ArchiveReader::readD32(std::uint32_t& value) {
    std::uint8_t b[4];
    if (!take(b, 4)) return false;
    value = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
            (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return true;
}

bool ArchiveReader::readW16(std::uint16_t& value) {
    std::uint8_t b[2];
    if (!take(b, 2)) return false;
    value = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    return true;
}

// Length forms: a byte below 0xFF; else 0xFF and a 16-bit length below
// 0xFFFF (0xFFFE there instead announces UTF-16 characters, after which the
// forms start again); else 0xFFFF and a 32-bit length. The 32-bit value
// 0xFFFFFFFF would announce a 64-bit length, which no log can need.
bool ArchiveReader::readLength(std::uint32_t& length, bool& wide) {
    wide = false;
    std::uint8_t b8 = 0;
    if (!take(&b8, 1)) return false;
    if (b8 < 0xFF) {
        length = b8;
        return true;
    }
    std::uint16_t w = 0;
    if (!readW16(w)) return false;
    if (w == 0xFFFE) {
        wide = true;
        if (!take(&b8, 1)) return false;
        if (b8 < 0xFF) {
            length = b8;
            return true;
        }
        if (!readW16(w)) return false;
    }
    if (w < 0xFFFF) {
        length = w;
        return true;
    }
    std::uint32_t d = 0;
    if (!readD32(d)) return false;
    if (d == 0xFFFFFFFF) return fail();
    length = d;
    return true;
}

bool ArchiveReader::lengthFits(std::uint64_t bytes) {
    const std::uint64_t buffered = end_ - begin_;
    if (bytes <= buffered) return true;
    const auto left = source_.remaining();
    return !left || bytes - buffered <= *left;
}

bool ArchiveReader::readStr(std::string& utf8) {
    utf8.clear();
    std::uint32_t length = 0;
    bool wide = false;
    if (!readLength(length, wide)) return false;
    const std::uint64_t bytes = static_cast<std::uint64_t>(length) * (wide ? 2 : 1);
    if (!lengthFits(bytes)) return fail();
    if (!wide) {
        // 8-bit text: each byte is one Latin-1 character.
        for (std::uint32_t left = length; left > 0;) {
            if (!fill(1)) return fail();
            const std::size_t n = std::min<std::size_t>(left, end_ - begin_);
            for (std::size_t i = 0; i < n; ++i) fs::appendUtf8(utf8, buffer_[begin_ + i]);
            begin_ += n;
            left -= static_cast<std::uint32_t>(n);
        }
        return true;
    }
    std::uint16_t pendingHigh = 0;
    for (std::uint32_t left = length; left > 0;) {
        if (!fill(2)) return fail();
        const std::size_t n = std::min<std::size_t>(left, (end_ - begin_) / 2);
        const std::uint8_t* p = buffer_.data() + begin_;
        for (std::size_t i = 0; i < n; ++i)
            appendUtf16Unit(utf8, static_cast<std::uint16_t>(p[2 * i] | (p[2 * i + 1] << 8)), pendingHigh);
        begin_ += 2 * n;
        left -= static_cast<std::uint32_t>(n);
    }
    finishUtf16(utf8, pendingHigh);
    return true;
}

bool ArchiveReader::readLine(std::string& utf8) {
    utf8.clear();
    std::uint16_t pendingHigh = 0;
    bool carriageReturn = false;  // a CR waits for the next unit
    for (;;) {
        if (!fill(2)) return fail();
        const std::uint8_t* p = buffer_.data() + begin_;
        const std::size_t n = (end_ - begin_) / 2;
        for (std::size_t i = 0; i < n; ++i) {
            const auto unit = static_cast<std::uint16_t>(p[2 * i] | (p[2 * i + 1] << 8));
            if (unit == 0x000A) {
                begin_ += 2 * (i + 1);
                finishUtf16(utf8, pendingHigh);
                return true;
            }
            if (carriageReturn) appendUtf16Unit(utf8, 0x000D, pendingHigh);
            carriageReturn = unit == 0x000D;
            if (!carriageReturn) appendUtf16Unit(utf8, unit, pendingHigh);
        }
        begin_ += 2 * n;
    }
}

}  // namespace salvage::scanlog
