#pragma once
// Which search modes the main window offers for a product profile, with the
// texts of their buttons and captions.

#include <string>
#include <vector>

#include "app/product_profile.h"
#include "common/search_mode.h"

namespace salvage::app {

struct ModeEntry {
    SearchMode mode = SearchMode::None;
    std::string button;   // "Basic"
    std::string caption;  // "Basic Search"
};

// Three modes (Basic, Deep, signature) unless the signature mode and at
// least one of photo and video are on; then all five, in button order.
std::vector<ModeEntry> visibleModes(const ProductProfile& profile);

// The explanation shown with the five-mode layout; empty for three modes.
std::string signatureModesExplanation(const ProductProfile& profile);

}  // namespace salvage::app
