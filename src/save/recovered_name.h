#pragma once
// Names read from a disk become parts of destination paths. They are outside
// input: a crafted directory can hold "/", NUL, control characters, "." or
// "..". cleanRecoveredName makes a name that stays one component of the
// folder it is joined to.

#include <string>
#include <string_view>

namespace salvage::save {

// "/", NUL and control characters (1-31, 127) become "_"; a name of only dots
// ("." or "..", or more) has each dot replaced by "_"; an empty name is "_".
// Where the destination follows Windows' name rules (platform/name_rules.h)
// the name then goes through windowsSafeName.
std::string cleanRecoveredName(std::string_view name);

// Joins a folder and one name with exactly one "/" between them.
std::string joinPath(std::string_view folder, std::string_view name);

// The folder with a trailing "/" (unchanged when it has one; "" stays "").
std::string withTrailingSlash(std::string_view folder);

// Number of characters (UTF-8 code points) of a path.
std::size_t pathCharacters(std::string_view path);

}  // namespace salvage::save
