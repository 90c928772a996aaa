#pragma once
// The definition lists of a run, held by the application's context.

#include "search/signature/definitions/definition_list.h"

namespace salvage::search::signature {

struct SignatureDefinitions {
    // Filled at start-up from the two Photo files when the Photo family is
    // enabled, and kept for the whole run.
    DefinitionList photoGeneral;
    DefinitionList photoThorough;
    // The checked records of the Video or signature screen's current pass:
    // filled when a scan starts, emptied after the general pass and when the
    // screen is reset.
    DefinitionList videoSignature;
};

}  // namespace salvage::search::signature
