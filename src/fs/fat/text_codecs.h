#pragma once
// Character conversions for names read from FAT directories: 8.3 names are
// bytes in the Windows-1252 code page, long names are UTF-16LE. The core keeps
// names as UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

namespace salvage::fs {

// The Unicode code point of one Windows-1252 byte. The five bytes the code
// page leaves undefined map to the C1 control of the same value.
char32_t windows1252ToCodePoint(std::uint8_t byte);

// Appends `codePoint` as UTF-8; surrogates and values above U+10FFFF become U+FFFD.
void appendUtf8(std::string& out, char32_t codePoint);

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view units);

}  // namespace salvage::fs
