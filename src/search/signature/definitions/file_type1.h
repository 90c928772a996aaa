#pragma once
// One signature definition as the carving engine uses it: which bytes stand
// where in a 512-byte sector, and what a file that starts there is called.

#include <array>
#include <cstdint>
#include <string>

namespace salvage::search::signature {

inline constexpr int kMaxHeaderBytes = 50;
inline constexpr int kSectorBytes = 512;

struct FileType1 {
    // 1-based position of the first header byte inside the sector; the header
    // ends at or before byte 512 of it.
    std::int32_t headerOffset = 0;
    // Equal to headerBytes[0]: the byte the carving loop looks up first.
    std::int32_t firstByte = 0;
    // The header, one byte value (0..255) per element; elements from
    // headerLength on are 0.
    std::array<std::int32_t, kMaxHeaderBytes> headerBytes{};
    std::int32_t headerLength = 0;  // 1..50
    // With its leading separator (".JPG"); the file-name extension and the
    // folder name are the text after the separator.
    std::string extension;
    // Decimal digits, as written in the definition file; see maximumSizeBytes().
    std::string maximumSize;
    // The header as upper-case hexadecimal digit pairs ("FFD8FFE0").
    std::string headerText;

    // The maximum size as a number; 0 when the text is not a decimal number
    // that fits 64 bits (never for a record the reader accepted).
    std::uint64_t maximumSizeBytes() const;
};

}  // namespace salvage::search::signature
