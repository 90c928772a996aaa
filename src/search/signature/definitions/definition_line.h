#pragma once
// The line rules of the definition files: every line is "label : value" and
// only the value counts.

#include <string>
#include <string_view>

namespace salvage::search::signature {

// The text after the last colon of the line, or the whole line when it has
// none, with blanks (spaces and tabs) trimmed at both ends. A value cannot
// hold a colon.
std::string_view definitionLineValue(std::string_view line);

// ASCII letters upper-cased, every other byte as it is; the same on every
// locale.
std::string asciiUpper(std::string_view text);

// The extension a record is listed and looked up under: line 1's value
// upper-cased, without its first character (the separator), trimmed
// (".jpg" -> "JPG"). Empty when nothing follows the separator.
std::string listedExtension(std::string_view line1);

}  // namespace salvage::search::signature
