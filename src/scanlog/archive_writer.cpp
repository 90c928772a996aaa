#include "scanlog/archive_writer.h"

#include "scanlog/archive_text.h"

namespace salvage::scanlog {

bool MemorySink::write(std::span<const std::uint8_t> data) {
    bytes.insert(bytes.end(), data.begin(), data.end());
    return true;
}

void ArchiveWriter::room(std::size_t bytes) {
    if (kBufferSize - used_ < bytes) flush();
}

bool ArchiveWriter::flush() {
    if (used_ != 0) {
        if (!failed_ && !sink_.write(std::span<const std::uint8_t>(buffer_.data(), used_))) failed_ = true;
        used_ = 0;
    }
    return !failed_;
}

void ArchiveWriter::put8(std::uint8_t value) {
    room(1);
    buffer_[used_++] = value;
}

void ArchiveWriter::put16(std::uint16_t value) {
    room(2);
    buffer_[used_++] = static_cast<std::uint8_t>(value);
    buffer_[used_++] = static_cast<std::uint8_t>(value >> 8);
}

void ArchiveWriter::writeQ64(std::uint64_t value) {
    room(8);
    for (int i = 0; i < 8; ++i) buffer_[used_++] = static_cast<std::uint8_t>(value >> (8 * i));
}

void ArchiveWriter::writeD32(std::uint32_t value) {
    room(4);
    for (int i = 0; i < 4; ++i) buffer_[used_++] = static_cast<std::uint8_t>(value >> (8 * i));
}

void ArchiveWriter::writeW16(std::uint16_t value) { put16(value); }

void ArchiveWriter::putUnits(std::string_view utf8) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = nextCodePoint(utf8, pos);
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            put16(static_cast<std::uint16_t>(0xD800 + (v >> 10)));
            put16(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            put16(static_cast<std::uint16_t>(cp));
        }
    }
}

void ArchiveWriter::writeStr(std::string_view utf8) {
    const std::size_t units = utf16Length(utf8);
    if (units >= 0xFFFFFFFF) {  // no length form can hold it
        failed_ = true;
        return;
    }
    // 0xFF 0xFFFE announces UTF-16 characters; the length follows in the
    // shortest of its three forms.
    put8(0xFF);
    put16(0xFFFE);
    if (units < 0xFF) {
        put8(static_cast<std::uint8_t>(units));
    } else if (units < 0xFFFE) {
        put8(0xFF);
        put16(static_cast<std::uint16_t>(units));
    } else {
        put8(0xFF);
        put16(0xFFFF);
        writeD32(static_cast<std::uint32_t>(units));
    }
    putUnits(utf8);
}

void ArchiveWriter::writeLine(std::string_view utf8) {
    putUnits(utf8);
    put16(0x000D);
    put16(0x000A);
}

}  // namespace salvage::scanlog
