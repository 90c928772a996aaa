#pragma once
// Which search modes the main window offers for a product profile, with the
// texts of their buttons and captions.

#include <string>
#include <vector>

#include "app/product_profile.h"

namespace salvage::app {

// currentMode numbers.
enum SearchMode : int {
    kNoMode = 0,
    kBasicMode = 1,
    kDeepMode = 2,
    kPhotoMode = 3,
    kVideoMode = 4,
    kSignatureMode = 5
};

struct ModeEntry {
    int mode = kNoMode;
    std::string button;   // "Basic"
    std::string caption;  // "Basic Search"
};

// Three modes (Basic, Deep, signature) unless the signature mode and at
// least one of photo and video are on; then all five, in button order.
std::vector<ModeEntry> visibleModes(const ProductProfile& profile);

// The explanation shown with the five-mode layout; empty for three modes.
std::string signatureModesExplanation(const ProductProfile& profile);

}  // namespace salvage::app
