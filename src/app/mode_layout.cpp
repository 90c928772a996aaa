#include "app/mode_layout.h"

namespace salvage::app {

namespace {
bool fiveModes(const ProductProfile& p) { return p.signatureModeEnabled && (p.photoModeEnabled || p.videoModeEnabled); }
}  // namespace

std::vector<ModeEntry> visibleModes(const ProductProfile& p) {
    std::vector<ModeEntry> modes{{SearchMode::Basic, "Basic", "Basic Search"},
                                 {SearchMode::Deep, "Deep", "Deep Search"}};
    if (fiveModes(p)) {
        modes.push_back({SearchMode::Photo, "Photo", "Photo Search"});
        modes.push_back({SearchMode::Video, "Video", "Video Search"});
    }
    modes.push_back({SearchMode::Signature, "Sig-raw", p.signatureModeLabel + " Search"});
    return modes;
}

std::string signatureModesExplanation(const ProductProfile& p) {
    if (!fiveModes(p)) return {};
    const bool shortList =
        p.productTitle.find("Professional") != std::string::npos || p.productTitle.find("All") != std::string::npos;
    return std::string(shortList ? "Photo and " : "Photo, Video and ") + p.signatureModeLabel +
           " Search modes are use signature search algorithm to find the various file types regardless of file "
           "system structure of storage media.";
}

}  // namespace salvage::app
