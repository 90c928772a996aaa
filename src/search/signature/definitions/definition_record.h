#pragma once
// One six-line record of a definition file turned into a FileType1, or the
// reason it cannot be used.
//
// Line 1 extension with its separator (".JPG"), line 2 maximum size in bytes,
// line 3 header as hexadecimal digit pairs, line 4 the 1-based header offset
// in the sector, line 5 free text (not read), line 6 the description.

#include <array>
#include <string>

#include "search/signature/definitions/file_type1.h"

namespace salvage::search::signature {

inline constexpr int kLinesPerRecord = 6;
using RecordLines = std::array<std::string, kLinesPerRecord>;

// The Photo reader keeps line 1 as written; the Video and signature reader
// upper-cases the whole line first.
enum class ExtensionCase { AsWritten, Upper };

struct DefinitionRecord {
    FileType1 type;
    std::string description;  // line 6's value
};

struct RecordProblem {
    int line = 0;  // the record's line at fault, 1..6
    std::string what;
};

// Parses the six lines of one record into `out`. A record that cannot be used
// as it stands returns false with its first fault in `problem`:
// - line 1: nothing after the separator, a separator that is a letter or
//   digit, or an extension that is not made of letters and digits only
//   (it becomes a folder and file name);
// - line 2: not a decimal number that fits 64 bits, or 0;
// - line 3: no digits, a character that is not a hexadecimal digit, an odd
//   number of digits, or more than 50 bytes;
// - line 4: not a decimal number, below 1, or a header that would run past
//   byte 512 of the sector.
bool parseDefinitionRecord(const RecordLines& lines, ExtensionCase extensionCase, DefinitionRecord& out,
                           RecordProblem& problem);

}  // namespace salvage::search::signature
