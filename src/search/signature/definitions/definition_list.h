#pragma once
// The records of one definition file (or its checked records), with
// the header offsets the carving loop visits in every sector.

#include <cstdint>
#include <vector>

#include "search/signature/definitions/file_type1.h"

namespace salvage::search::signature {

struct DefinitionList {
    std::vector<FileType1> records;
    // Every distinct header offset of `records` once, in the order of first
    // appearance.
    std::vector<std::int32_t> offsets;

    // Appends the record; its header offset joins `offsets` when new.
    void add(FileType1 record);
    void clear();
    bool empty() const { return records.empty(); }
};

}  // namespace salvage::search::signature
