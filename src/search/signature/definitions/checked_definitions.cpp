#include "search/signature/definitions/checked_definitions.h"

#include <fstream>
#include <unordered_set>

#include "search/signature/definitions/definition_line.h"
#include "search/signature/definitions/definition_reader.h"

namespace salvage::search::signature {

DefinitionLoad loadCheckedDefinitions(const std::string& path, const std::vector<ExtensionRow>& rows,
                                      DefinitionList& list) {
    DefinitionLoad load;
    std::ifstream in;
    if (!openDefinitionFile(path, in, load)) return load;
    return loadCheckedDefinitions(in, definitionFileName(path), rows, list);
}

DefinitionLoad loadCheckedDefinitions(std::istream& in, std::string_view fileName,
                                      const std::vector<ExtensionRow>& rows, DefinitionList& list) {
    std::unordered_set<std::string> ticked;
    for (const ExtensionRow& row : rows)
        if (row.checked) ticked.insert(row.extension);

    DefinitionLoad load;
    for (const RecordGroup& group : splitDefinitionRecords(in)) {
        if (!ticked.contains(listedExtension(group.lines[0]))) continue;
        DefinitionRecord record;
        if (takeRecord(group, fileName, ExtensionCase::Upper, record, load.refusals)) list.add(std::move(record.type));
    }
    return load;
}

}  // namespace salvage::search::signature
