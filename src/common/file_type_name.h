#pragma once
// The "Type" column of the file list: a readable name for a file's extension.

#include <string>
#include <string_view>

namespace salvage::results {

// The extension is the text from the last '.' of the name, upper-cased; no
// extension gives "File", a known one its group's text, any other the
// extension without its dot followed by " File" (".xyz" gives "XYZ File").
std::string fileTypeName(std::string_view fileName);

}  // namespace salvage::results
