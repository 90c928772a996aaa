#pragma once
// Splits the text of a definition file into its six-line records.

#include <istream>
#include <vector>

#include "search/signature/definitions/definition_record.h"

namespace salvage::search::signature {

struct RecordGroup {
    RecordLines lines;  // without their line ends ("\n" or "\r\n")
    int firstLine = 0;  // 1-based line number of the record's first line
    int lineCount = 0;  // 6; fewer for a record cut short by the end of the text
};

// Every record of the text in order, six lines each; a last record with
// fewer lines comes with its lineCount. Blank lines at the very end of the
// text (an editor's habit) are no record and are dropped; blank lines
// anywhere else count as lines.
std::vector<RecordGroup> splitDefinitionRecords(std::istream& in);

}  // namespace salvage::search::signature
