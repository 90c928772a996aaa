#include "search/signature/definitions/extension_list.h"

#include <algorithm>
#include <fstream>
#include <unordered_set>

#include "search/signature/definitions/definition_line.h"
#include "search/signature/definitions/definition_reader.h"

namespace salvage::search::signature {
namespace {

// Adds the rows of one file; the first description of an extension stays.
void addRows(std::istream& in, std::string_view fileName, std::unordered_set<std::string>& listed,
             ExtensionList& list) {
    for (const RecordGroup& group : splitDefinitionRecords(in)) {
        DefinitionRecord record;
        if (!takeRecord(group, fileName, ExtensionCase::Upper, record, list.load.refusals)) continue;
        std::string extension = listedExtension(record.type.extension);
        if (!listed.insert(extension).second) continue;
        list.rows.push_back(ExtensionRow{std::move(extension), std::move(record.description), true});
    }
}

void sortRows(ExtensionList& list) {
    std::stable_sort(list.rows.begin(), list.rows.end(),
                     [](const ExtensionRow& a, const ExtensionRow& b) { return a.extension < b.extension; });
}

}  // namespace

ExtensionList fillExtensionList(const std::string& generalPath, const std::string& thoroughPath) {
    ExtensionList list;
    std::unordered_set<std::string> listed;
    for (const std::string* path : {&generalPath, &thoroughPath}) {
        std::ifstream in;
        if (!openDefinitionFile(*path, in, list.load)) break;
        addRows(in, definitionFileName(*path), listed, list);
    }
    sortRows(list);
    return list;
}

ExtensionList fillExtensionList(std::istream& general, std::string_view generalName, std::istream& thorough,
                                std::string_view thoroughName) {
    ExtensionList list;
    std::unordered_set<std::string> listed;
    addRows(general, generalName, listed, list);
    addRows(thorough, thoroughName, listed, list);
    sortRows(list);
    return list;
}

}  // namespace salvage::search::signature
