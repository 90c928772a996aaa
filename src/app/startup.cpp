#include "app/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace salvage::app {

std::string pendingLogPathFromCommandLine(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    if (!text.empty() && (text.front() == '"' || text.back() == '"')) {
        if (!text.empty() && text.front() == '"') text.remove_prefix(1);
        if (!text.empty() && text.back() == '"') text.remove_suffix(1);
    }
    return std::string(text);
}

std::string definitionFilePath(const std::string& programFolder, const std::string& name) {
    std::string_view file = name;
    while (!file.empty() && (file.front() == '\\' || file.front() == '/')) file.remove_prefix(1);
    std::string folder = programFolder;
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + std::string(file);
}

std::optional<std::string> checkDefinitionFiles(const ProductProfile& profile, const std::string& programFolder) {
    const bool enabled[3] = {profile.photoModeEnabled, profile.videoModeEnabled, profile.signatureModeEnabled};
    for (int mode = 0; mode < 3; ++mode) {
        if (!enabled[mode]) continue;
        for (int which = 0; which < 2; ++which) {
            const std::string path = definitionFilePath(programFolder, profile.definitionFiles[mode * 2 + which]);
            std::FILE* f = std::fopen(path.c_str(), "rb");
            if (!f) return std::string("Couldn't open source file: ") + std::strerror(errno);
            std::fclose(f);
        }
    }
    return std::nullopt;
}

}  // namespace salvage::app
