#pragma once
// The Video and signature reader for a scan: the records of one file whose
// extension is ticked in the screen's extension list.

#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "search/signature/definitions/definition_list.h"
#include "search/signature/definitions/definition_load.h"
#include "search/signature/definitions/extension_list.h"

namespace salvage::search::signature {

// Reads the file at `path` and appends to `list` every usable record whose
// extension (line 1 upper-cased, without its separator) has a ticked row in
// `rows`; the record keeps the upper-cased line 1 value with its separator
// (".MP4"). Records of other extensions are passed over unread, so only the
// refusals of records that would have been taken are reported. `list` is not
// emptied first.
DefinitionLoad loadCheckedDefinitions(const std::string& path, const std::vector<ExtensionRow>& rows,
                                      DefinitionList& list);

// The same over text already open; `fileName` names it in refusals.
DefinitionLoad loadCheckedDefinitions(std::istream& in, std::string_view fileName,
                                      const std::vector<ExtensionRow>& rows, DefinitionList& list);

}  // namespace salvage::search::signature
