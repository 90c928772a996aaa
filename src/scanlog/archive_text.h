#pragma once
// Text conversions of the scanning-log archive: the records hold UTF-8, the
// archive stores UTF-16LE code units.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace salvage::scanlog {

// Decodes the code point at `pos` and moves `pos` past it. A byte that does
// not start a well-formed sequence (overlong, surrogate, beyond U+10FFFF,
// cut short) yields U+FFFD and is skipped alone.
char32_t nextCodePoint(std::string_view utf8, std::size_t& pos);

// Number of UTF-16 code units `utf8` becomes.
std::size_t utf16Length(std::string_view utf8);

// Appends one UTF-16 code unit to `out`, pairing surrogates across calls
// through `pendingHigh` (0 when none is waiting). An unpaired surrogate
// becomes U+FFFD; finishUtf16 flushes a trailing one.
void appendUtf16Unit(std::string& out, std::uint16_t unit, std::uint16_t& pendingHigh);
void finishUtf16(std::string& out, std::uint16_t& pendingHigh);

}  // namespace salvage::scanlog
