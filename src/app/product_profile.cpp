#include "app/product_profile.h"

#include <fmt/format.h>

namespace salvage::app {

ProductProfile basicProfile() { return ProductProfile{}; }

ProductProfile fullProfile() {
    ProductProfile profile;
    profile.photoModeEnabled = true;
    profile.videoModeEnabled = true;
    return profile;
}

ProductProfile defaultProfile() { return fullProfileBuild() ? fullProfile() : basicProfile(); }

bool fullProfileBuild() {
#ifdef SALVAGE_PROFILE_FULL
    return true;
#else
    return false;
#endif
}

std::string scanLogFilter(const ProductProfile& profile) {
    return fmt::format("Scanning Log File (*.{0})|*.{0}|", profile.logExtension);
}

}  // namespace salvage::app
