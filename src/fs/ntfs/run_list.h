#pragma once
// Run lists of non-resident attributes: a header byte (low nibble: size of
// the length field, high nibble: size of the offset field) and two fields per
// run, ending at a header of 0. Fields of up to 8 bytes are read and held in
// 64 bits; the offset is a signed count of clusters from the start of the
// previous run that had a position (from cluster 0 for the first). A run with
// no offset field is sparse: it has no position.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/bytes.h"

namespace salvage::fs::ntfs {

struct FileRun {
    std::uint64_t start = 0;   // first cluster; 0 for a sparse run
    std::uint64_t length = 0;  // clusters
    bool sparse = false;
    bool operator==(const FileRun&) const = default;
};

// Decodes the runs that begin at byte `position` of `bytes`, up to a header
// of 0, a field wider than 8 bytes, a run that would pass the end of `bytes`
// or begin at or after `limit`, or a start before cluster 0 (all of which end
// the list: what came before is kept).
std::vector<FileRun> decodeRuns(ByteSpan bytes, std::size_t position, std::size_t limit);

// A file's run list from the non-resident attribute at `attributeOffset` of
// a 1024-byte record; the list starts at the attribute's offset plus the
// 16-bit run-list offset at 32 of the attribute. `runs` is emptied first.
// False when the list would start beyond byte 1023 of the record.
bool decodeRunList(ByteSpan record, std::size_t attributeOffset, std::vector<FileRun>& runs);

}  // namespace salvage::fs::ntfs
