#include "search/signature/definitions/definition_load.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "search/signature/definitions/definition_messages.h"

namespace salvage::search::signature {

std::string refusalMessage(std::string_view fileName, int line, std::string_view what) {
    std::string out(fileName);
    out += ", line ";
    out += std::to_string(line);
    out += ": ";
    out += what;
    return out;
}

std::string definitionFileName(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return name.empty() ? path : name;
}

bool openDefinitionFile(const std::string& path, std::ifstream& in, DefinitionLoad& load) {
    errno = 0;
    in.open(path, std::ios::in | std::ios::binary);
    // A folder opens as a stream on some systems but reads nothing: say so.
    std::error_code ec;
    if (in.is_open() && std::filesystem::is_directory(path, ec)) {
        in.close();
        errno = EISDIR;
    }
    if (in.is_open()) return true;
    const int code = errno != 0 ? errno : ENOENT;
    load.opened = false;
    load.failure = std::string(msg::CannotOpenSourceFile) + std::strerror(code);
    return false;
}

bool takeRecord(const RecordGroup& group, std::string_view fileName, ExtensionCase extensionCase, DefinitionRecord& out,
                std::vector<std::string>& refusals) {
    if (group.lineCount < kLinesPerRecord) {
        refusals.push_back(refusalMessage(fileName, group.firstLine,
                                          "the record is cut short by the end of the file (" +
                                              std::to_string(group.lineCount) + " of " +
                                              std::to_string(kLinesPerRecord) + " lines)"));
        return false;
    }
    RecordProblem problem;
    if (parseDefinitionRecord(group.lines, extensionCase, out, problem)) return true;
    refusals.push_back(refusalMessage(fileName, group.firstLine + problem.line - 1, problem.what));
    return false;
}

}  // namespace salvage::search::signature
