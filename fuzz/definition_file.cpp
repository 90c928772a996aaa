// The signature definition readers: the input is the text of a definition
// file, read as a Photo file, as both files of the extension list, and as the
// file of a scan with every listed extension ticked. Whatever a reader
// accepts must be a record the carving loop can use without further checks.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "search/signature/definitions/checked_definitions.h"
#include "search/signature/definitions/extension_list.h"
#include "search/signature/definitions/photo_definitions.h"

namespace {

using namespace salvage::search::signature;

void checkList(const DefinitionList& list) {
    for (const FileType1& t : list.records) {
        if (t.headerLength < 1 || t.headerLength > kMaxHeaderBytes) std::abort();
        if (t.headerOffset < 1 || t.headerOffset - 1 + t.headerLength > kSectorBytes) std::abort();
        if (t.firstByte != t.headerBytes[0]) std::abort();
        for (int i = 0; i < kMaxHeaderBytes; ++i)
            if (t.headerBytes[i] < 0 || t.headerBytes[i] > 255 || (i >= t.headerLength && t.headerBytes[i] != 0))
                std::abort();
        if (t.headerText.size() != static_cast<std::size_t>(2 * t.headerLength)) std::abort();
        if (t.extension.size() < 2 || t.maximumSizeBytes() == 0) std::abort();
    }
    for (std::size_t i = 0; i < list.offsets.size(); ++i)
        for (std::size_t j = i + 1; j < list.offsets.size(); ++j)
            if (list.offsets[i] == list.offsets[j]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    SignatureDefinitions definitions;
    {
        std::istringstream in(text);
        (void)loadPhotoDefinitions(in, "QMTExt2.dll", PhotoPass::General, definitions);
    }
    checkList(definitions.photoGeneral);

    std::istringstream general(text), thorough(text);
    const ExtensionList list = fillExtensionList(general, "QMTSig.dll", thorough, "QMTSigAdv.dll");
    for (std::size_t i = 1; i < list.rows.size(); ++i)
        if (!(list.rows[i - 1].extension < list.rows[i].extension)) std::abort();

    std::istringstream scan(text);
    (void)loadCheckedDefinitions(scan, "QMTSig.dll", list.rows, definitions.videoSignature);
    checkList(definitions.videoSignature);
    // Every listed extension is taken, and no record of an unlisted one.
    if (definitions.videoSignature.records.size() < list.rows.size()) std::abort();
    return 0;
}
