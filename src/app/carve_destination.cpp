#include "app/carve_destination.h"

#include <system_error>

#include "app/carve_screen_texts.h"
#include "save/destination_check.h"

namespace salvage::app {

namespace fsys = std::filesystem;

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

fsys::path carveOutputRoot(const fsys::path& base, const std::string& programBaseName, const std::string& modeName) {
    fsys::path root = base;
    if (!programBaseName.empty()) root /= programBaseName;
    return root / (modeName + " Search");
}

CarveDestination prepareCarveDestination(std::string_view editText, const std::string& programBaseName,
                                         const std::string& modeName, const std::string& sourceFile,
                                         const std::string& sysfsRoot) {
    CarveDestination d;
    const std::string_view text = trimmed(editText);
    std::error_code ec;
    if (text.empty() || !fsys::is_directory(fsys::path(text), ec)) {
        d.refusal = msg::DestinationMissing;
        return d;
    }
    d.base = fsys::absolute(fsys::path(text), ec).lexically_normal();
    if (ec) d.base = fsys::path(text);
    if (auto onSource = save::destinationOnSource(d.base.string(), sourceFile, sysfsRoot)) {
        d.refusal = *onSource;
        return d;
    }
    d.root = carveOutputRoot(d.base, programBaseName, modeName);
    if (auto problem = save::checkDestination(d.root.string())) d.refusal = *problem;
    return d;
}

}  // namespace salvage::app
