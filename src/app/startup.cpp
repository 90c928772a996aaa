#include "app/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "app/install_paths.h"
#include "search/signature/definitions/definition_messages.h"
#include "search/signature/definitions/photo_definitions.h"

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

std::string installedDefinitionFolder(const std::string& programFolder) {
    std::filesystem::path folder = std::filesystem::path(programFolder) / SALVAGE_DEFINITIONS_FROM_BINDIR;
    return folder.lexically_normal().string();
}

std::string definitionFolder(const ProductProfile& profile, const std::string& programFolder,
                             const std::string& installedFolder) {
    const auto holdsAll = [&](const std::string& folder) {
        for (const std::string& name : profile.definitionFiles) {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(definitionFilePath(folder, name), ec)) return false;
        }
        return true;
    };
    if (holdsAll(programFolder)) return programFolder;
    if (!installedFolder.empty() && holdsAll(installedFolder)) return installedFolder;
    return programFolder;
}

std::optional<std::string> checkDefinitionFiles(const ProductProfile& profile, const std::string& programFolder) {
    const bool enabled[3] = {profile.photoModeEnabled, profile.videoModeEnabled, profile.signatureModeEnabled};
    for (int mode = 0; mode < 3; ++mode) {
        if (!enabled[mode]) continue;
        for (int which = 0; which < 2; ++which) {
            const std::string path = definitionFilePath(programFolder, profile.definitionFiles[mode * 2 + which]);
            std::FILE* f = std::fopen(path.c_str(), "rb");
            if (!f) return std::string(search::signature::msg::CannotOpenSourceFile) + std::strerror(errno);
            std::fclose(f);
        }
    }
    return std::nullopt;
}

DefinitionStartup loadDefinitionFiles(const ProductProfile& profile, const std::string& programFolder,
                                      search::signature::SignatureDefinitions& definitions) {
    using search::signature::PhotoPass;
    DefinitionStartup result;
    if (profile.photoModeEnabled) {
        definitions.photoGeneral.clear();
        definitions.photoThorough.clear();
        const std::pair<int, PhotoPass> files[] = {{0, PhotoPass::General}, {1, PhotoPass::Advance}};
        for (const auto& [index, pass] : files) {
            const std::string path = definitionFilePath(programFolder, profile.definitionFiles[index]);
            search::signature::DefinitionLoad load = search::signature::loadPhotoDefinitions(path, pass, definitions);
            if (!load.opened) {
                result.failure = std::move(load.failure);
                return result;
            }
            result.refusals.insert(result.refusals.end(), load.refusals.begin(), load.refusals.end());
        }
    }
    result.failure = checkDefinitionFiles(profile, programFolder);
    return result;
}

std::string refusedDefinitionsMessage(const std::vector<std::string>& refusals) {
    std::string text = "These signature definitions were left out because they cannot be used:\n";
    for (const std::string& refusal : refusals) text += "\n" + refusal;
    return text;
}

}  // namespace salvage::app
