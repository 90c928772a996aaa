/*
 * Picks the POSIX naming rules for destination names on Linux.
 */
#include "platform/name_rules.h"

namespace salvage::platform {

NameRules destinationNameRules() { return NameRules::Posix; }

}  // namespace salvage::platform
