#pragma once
// The Photo family's reader: every record of one Photo file into the general
// or the thorough list.

#include <istream>
#include <string>
#include <string_view>

#include "search/signature/definitions/definition_load.h"
#include "search/signature/definitions/signature_definitions.h"

namespace salvage::search::signature {

// Which list receives the records: "General" the general list, "Advance" the
// thorough list.
enum class PhotoPass { General, Advance };

// Reads the Photo file at `path` and appends every usable record, line 1 as
// written, to the pass's list of `definitions` (its header offset to the
// list's offsets, once). A file that cannot be opened reads nothing and
// comes back with opened == false.
DefinitionLoad loadPhotoDefinitions(const std::string& path, PhotoPass pass, SignatureDefinitions& definitions);

// The same over text already open; `fileName` names it in refusals.
DefinitionLoad loadPhotoDefinitions(std::istream& in, std::string_view fileName, PhotoPass pass,
                                    SignatureDefinitions& definitions);

}  // namespace salvage::search::signature
