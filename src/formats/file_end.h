#pragma once
// Format-aware file ends: given a file's bytes from its first byte (a carve
// candidate from the start of its header's sector, or a listed file's data),
// the format's own structure says where the file ends, that the header was a
// false match, or nothing.

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/byte_source.h"

namespace salvage::formats {

enum class EndVerdict {
    Complete,  // the format's own structure says where the file ends: `length` bytes
    NotAFile,  // the structure fails at its start: a false header, drop the candidate
    Unknown,   // no rule for this type, or the structure broke / runs past `limit`: the caller keeps
               // its own boundaries (next header, maximum size)
};

struct FileEnd {
    EndVerdict verdict = EndVerdict::Unknown;
    std::uint64_t length = 0;      // bytes from offset 0, when Complete (1 ≤ length ≤ limit)
    std::string refinedExtension;  // e.g. "DOCX" for a ZIP that is a Word file; empty: unchanged
    // Unknown because the rule stopped at a bound of its own (bytes inflated,
    // streams or IFDs followed), not because the structure failed: nothing
    // is known about the rest of the file.
    bool undecided = false;
    // Unknown because a length field points past `limit`: the bytes
    // [0, heldUntil) hold together as the format, up to the structure whose
    // length does (0: that is the file's first structure).
    bool pastLimit = false;
    std::uint64_t heldUntil = 0;
};

// `extension`: the definition's extension, upper case, without the dot ("JPG").
// `limit`: the most bytes the file may take (its type's maximum size, cut at the end of the range).
FileEnd findFileEnd(std::string_view extension, ByteSource& source, std::uint64_t limit);
// Whether findFileEnd has a rule for the extension.
bool hasFileEndRule(std::string_view extension);

}  // namespace salvage::formats
