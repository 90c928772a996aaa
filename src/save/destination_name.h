#pragma once
// The destination path of one recovered file: the folder followed by the
// file's name, or by a short form of it when the whole path is longer than
// the 259 characters the destination allows.

#include <string>
#include <string_view>

namespace salvage::save {

constexpr std::size_t kMaxDestinationPath = 259;

// The short form of a name: the 8.3 name when the file system gives one,
// else the first 6 characters of the name, "~(1)" and the extension from the
// last dot; upper case (ASCII letters). "VERYLONGNAME.txt" -> "VERYLO~(1).TXT".
std::string shortFormName(std::string_view name, std::string_view shortName = {});

// folder + name when that is at most 259 characters, else folder + the short
// form. `name` and `shortName` are cleaned here, so a name from the disk
// never leaves `folder`.
std::string destinationPathFor(std::string_view folder, std::string_view name, std::string_view shortName = {});

}  // namespace salvage::save
