#include "search/signature/definitions/definition_list.h"

#include <algorithm>

namespace salvage::search::signature {

void DefinitionList::add(FileType1 record) {
    // A handful of distinct offsets at most: a linear look is the cheapest.
    if (std::find(offsets.begin(), offsets.end(), record.headerOffset) == offsets.end())
        offsets.push_back(record.headerOffset);
    records.push_back(std::move(record));
}

void DefinitionList::clear() {
    records.clear();
    offsets.clear();
}

}  // namespace salvage::search::signature
