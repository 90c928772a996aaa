#include "app/product_profile.h"

#include <fmt/format.h>

namespace salvage::app {

ProductProfile defaultProfile() { return ProductProfile{}; }

std::string scanLogFilter(const ProductProfile& profile) {
    return fmt::format("Scanning Log File (*.{0})|*.{0}|", profile.logExtension);
}

}  // namespace salvage::app
