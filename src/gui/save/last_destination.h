#pragma once
// The save destination last used, kept between runs in the user's settings
// (QSettings: ~/.config/Salvage/salvage.conf), so that the Save Data dialog
// starts where the user saved before.

#include <QString>
#include <string>

namespace salvage::gui {

// The folder of the last successful Save Data; empty when none was kept or
// it no longer exists (a removed drive's folder must not be created anew on
// whatever now lies at its mount point).
QString rememberedDestination();

void rememberDestination(const std::string& folder);

}  // namespace salvage::gui
