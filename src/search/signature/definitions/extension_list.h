#pragma once
// The extension list of the Video and signature screen: one row per
// extension of a family's two definition files, every row ticked.

#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "search/signature/definitions/definition_load.h"

namespace salvage::search::signature {

struct ExtensionRow {
    std::string extension;    // upper case, without its separator ("JPG")
    std::string description;  // line 6 of the first record with this extension
    bool checked = true;
};

struct ExtensionList {
    // Sorted by extension in ascending byte order; one row per extension.
    std::vector<ExtensionRow> rows;
    DefinitionLoad load;
};

// Reads the general file, then the thorough file. A usable record adds a row
// when its extension is not listed yet; a refused record adds none. When a
// file cannot be opened, `load` says so and the thorough file is not read
// after a general file that failed.
ExtensionList fillExtensionList(const std::string& generalPath, const std::string& thoroughPath);

// The same over texts already open; the names are those refusals give.
ExtensionList fillExtensionList(std::istream& general, std::string_view generalName, std::istream& thorough,
                                std::string_view thoroughName);

}  // namespace salvage::search::signature
