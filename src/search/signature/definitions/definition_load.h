#pragma once
// What reading a definition file came to, and the steps the three readers
// share: opening the file, and turning a six-line group into a record or a
// refusal that names the file and the line.

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "search/signature/definitions/definition_reader.h"
#include "search/signature/definitions/definition_record.h"

namespace salvage::search::signature {

struct DefinitionLoad {
    // False when a file could not be opened; `failure` then holds the
    // message that ends the program ("Couldn't open source file: " + the
    // system's text) and nothing was read from that file on.
    bool opened = true;
    std::string failure;
    // One line per record left out, "<file name>, line N: <what is wrong>",
    // in file order. The other records of the file are read all the same.
    std::vector<std::string> refusals;
};

// "<file name>, line N: <what>".
std::string refusalMessage(std::string_view fileName, int line, std::string_view what);

// The name a refusal gives for a file: its path without the folders.
std::string definitionFileName(const std::string& path);

// Opens `path` for reading into `in`. When it cannot be opened, records the
// failure in `load` and returns false.
bool openDefinitionFile(const std::string& path, std::ifstream& in, DefinitionLoad& load);

// Parses one group into `out`. A group the reader cannot use (cut short by
// the end of the file, or refused by parseDefinitionRecord) adds its refusal
// to `refusals` and returns false.
bool takeRecord(const RecordGroup& group, std::string_view fileName, ExtensionCase extensionCase, DefinitionRecord& out,
                std::vector<std::string>& refusals);

}  // namespace salvage::search::signature
