#pragma once
// The build-time product profile: which search modes exist and the names of
// their definition files.

#include <array>
#include <string>

namespace salvage::app {

struct ProductProfile {
    std::string productTitle = "Salvage Data Recovery";
    std::string logExtension = "KVL";
    bool photoModeEnabled = false;
    bool videoModeEnabled = false;
    bool signatureModeEnabled = true;
    std::string signatureModeLabel = "Signature";
    // Photo general and thorough, video general and thorough, signature
    // general and thorough. Each begins with a backslash and is appended to
    // the program folder.
    std::array<std::string, 6> definitionFiles = {"\\QMTExt2.dll", "\\QMTExt2Adv.dll", "\\QMTVideo.dll",
                                                  "\\QMTVideoAdv.dll", "\\QMTSig.dll", "\\QMTSigAdv.dll"};
    // Lists every disk, not only removable and external ones.
    bool allDisksProfile = false;
};

// The profile this build was made with (SALVAGE_PRODUCT_PROFILE): the full
// one offers all five search modes, the basic one Basic, Deep and the
// signature mode. A default-constructed ProductProfile is the basic one.
ProductProfile defaultProfile();
bool fullProfileBuild();
// The two profiles: Basic, Deep and the signature mode; all five modes.
ProductProfile basicProfile();
ProductProfile fullProfile();

// "Scanning Log File (*.KVL)|*.KVL|".
std::string scanLogFilter(const ProductProfile& profile);

}  // namespace salvage::app
