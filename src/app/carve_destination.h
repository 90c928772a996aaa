#pragma once
// Where a carving screen writes: the folder the user chose (the output
// base), and under it the program's folder and the mode's "<Mode> Search"
// folder (the output root) that holds the pass folders "General" and
// "Omitted".

#include <filesystem>
#include <string>
#include <string_view>

namespace salvage::app {

// base / programBaseName / (modeName + " Search").
std::filesystem::path carveOutputRoot(const std::filesystem::path& base, const std::string& programBaseName,
                                      const std::string& modeName);

struct CarveDestination {
    std::string refusal;  // the message to show; empty when the folders are ready
    std::filesystem::path base;
    std::filesystem::path root;
};

// "Next" on the destination page. The edit's text, trimmed, must name an
// existing folder (msg::DestinationMissing otherwise) that does not lie on
// `sourceFile`, the device or image being searched (its refusal, checked
// before anything is created). Then the program's folder and the output
// root are made (existing ones are fine) and tried for writing; a folder
// that cannot be made or written gives the reason. `sysfsRoot` is where
// the block devices are looked up (tests give a fake tree).
CarveDestination prepareCarveDestination(std::string_view editText, const std::string& programBaseName,
                                         const std::string& modeName, const std::string& sourceFile,
                                         const std::string& sysfsRoot = "/sys");

}  // namespace salvage::app
