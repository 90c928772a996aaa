#pragma once
// Whether a file's data holds together as its format says, checked by the
// rules that find carved files' ends (and, for JPEG, by decoding it): what a
// file list shows beside each recovered file and what a save counts.

#include <cstdint>
#include <string_view>

#include "formats/byte_source.h"

namespace salvage::formats {

enum class FileCheck {
    Unchecked,  // no rule for the type (by the name's extension), or nothing to check
    Intact,     // the structure checks out through the listed size
    Damaged,    // the structure breaks inside the data, runs past its end, or the data cannot be read
};

// "unchecked", "intact", "damaged".
std::string_view fileCheckName(FileCheck check);

// Whether files of this name are checked: the extension after its last dot
// (any case) names a format whose rule tells intact files of it reliably.
bool checksFileName(std::string_view fileName);

// Checks the `size` bytes of `data` (offset 0: the file's first byte) as the
// format of `fileName` says. A read that comes back short before `size`
// makes the file damaged. Reads the file's own bytes only, and stops where
// the structure ends or breaks; a JPEG's entropy-coded data is decoded.
FileCheck checkFileBytes(std::string_view fileName, ByteSource& data, std::uint64_t size);

}  // namespace salvage::formats
