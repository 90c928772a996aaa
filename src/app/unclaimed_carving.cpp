/*
 * Builds the definition list with which a Deep Search carves unclaimed clusters: the type rows
 * come from two definition files, every row is ticked, and the ticked rows select what is loaded.
 * When either read fails, the result has a null list and the failure text of that read.
 */
#include "app/unclaimed_carving.h"

#include "app/startup.h"
#include "search/signature/definitions/checked_definitions.h"
#include "search/signature/definitions/extension_list.h"

namespace salvage::app {

UnclaimedDefinitions unclaimedCarvingDefinitions(const AppContext& context) {
    namespace sig = search::signature;
    const auto& names = context.profile.definitionFiles;
    const std::string general = definitionFilePath(context.definitionFolder, names[4]);
    const std::string thorough = definitionFilePath(context.definitionFolder, names[5]);
    sig::ExtensionList extensions = sig::fillExtensionList(general, thorough);
    if (!extensions.load.opened) return {nullptr, extensions.load.failure};
    for (sig::ExtensionRow& row : extensions.rows) row.checked = true;
    auto list = std::make_shared<sig::DefinitionList>();
    // The rows come from both files, but the definitions themselves are read from the general one
    // alone.
    const sig::DefinitionLoad load = sig::loadCheckedDefinitions(general, extensions.rows, *list);
    if (!load.opened) return {nullptr, load.failure};
    return {std::move(list), {}};
}

}  // namespace salvage::app
