#include "search/signature/definitions/photo_definitions.h"

#include <fstream>

#include "search/signature/definitions/definition_reader.h"

namespace salvage::search::signature {

DefinitionLoad loadPhotoDefinitions(const std::string& path, PhotoPass pass, SignatureDefinitions& definitions) {
    DefinitionLoad load;
    std::ifstream in;
    if (!openDefinitionFile(path, in, load)) return load;
    return loadPhotoDefinitions(in, definitionFileName(path), pass, definitions);
}

DefinitionLoad loadPhotoDefinitions(std::istream& in, std::string_view fileName, PhotoPass pass,
                                    SignatureDefinitions& definitions) {
    DefinitionLoad load;
    DefinitionList& list = pass == PhotoPass::General ? definitions.photoGeneral : definitions.photoThorough;
    for (const RecordGroup& group : splitDefinitionRecords(in)) {
        DefinitionRecord record;
        if (takeRecord(group, fileName, ExtensionCase::AsWritten, record, load.refusals))
            list.add(std::move(record.type));
    }
    return load;
}

}  // namespace salvage::search::signature
