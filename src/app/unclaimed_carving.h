#pragma once
// What a Deep Search carves the clusters no found file or folder claims
// with, when the user asks for it (the Deep Search screen's check box,
// --carve-unclaimed): the general definitions of the Video and signature
// screen with every type ticked.

#include <memory>
#include <string>

#include "app/app_context.h"
#include "search/signature/definitions/definition_list.h"

namespace salvage::app {

// The check box on the Deep Search screen.
inline constexpr const char* kCarveUnclaimedLabel = "Also find files by their signatures where no folder names them";
inline constexpr const char* kCarveUnclaimedTip =
    "After the search, the clusters that no file or folder found uses are searched for files by their "
    "signatures; they are listed under \"Files found by their signatures\". The search takes longer.";

struct UnclaimedDefinitions {
    std::shared_ptr<const search::signature::DefinitionList> list;  // null when not read
    std::string failure;                                            // why the definition files could not be read
};

UnclaimedDefinitions unclaimedCarvingDefinitions(const AppContext& context);

}  // namespace salvage::app
