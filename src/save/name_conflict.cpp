#include "save/name_conflict.h"

#include <sys/stat.h>

#include <string>

namespace salvage::save {

namespace {
constexpr unsigned long long kMaxRenameAttempts = 100000;
}

bool pathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string firstFreeRename(std::string_view path, const ExistsFunction& exists) {
    const auto slash = path.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);

    for (unsigned long long n = 0; n < kMaxRenameAttempts; ++n) {
        std::string candidate;
        candidate.reserve(path.size() + 24);
        candidate.append(folder).append(stem).append("_kv_").append(std::to_string(n));
        if (dot != std::string_view::npos) candidate.append(".").append(extension);
        if (!exists(candidate)) return candidate;
    }
    return {};
}

std::string resolveNameConflict(SaveSession& session, SavePrompts& prompts, const std::string& path,
                                const ExistsFunction& exists) {
    if (!exists(path)) return path;
    session.conflictPath = path;
    if (session.quietMode) return path;
    switch (session.conflictAnswer) {
        case answer::SkipAll:
            return {};
        case answer::RenameAll:
            return firstFreeRename(path, exists);
        case answer::OverwriteAll:
            return path;
        default:
            break;
    }

    const ConflictReply reply = prompts.askNameConflict(path, firstFreeRename(path, exists));
    switch (reply.choice) {
        case ConflictReply::Choice::Overwrite:
            session.conflictAnswer = reply.applyToAll ? answer::OverwriteAll : answer::Overwrite;
            return path;
        case ConflictReply::Choice::Rename:
            session.conflictAnswer = reply.applyToAll ? answer::RenameAll : answer::Rename;
            session.conflictPath = reply.newPath;
            return reply.newPath;
        case ConflictReply::Choice::Skip:
            session.conflictAnswer = reply.applyToAll ? answer::SkipAll : answer::Skip;
            return {};
        case ConflictReply::Choice::Cancel:
            session.conflictAnswer = answer::SkipAll;
            session.stopRequested = true;
            return {};
    }
    return {};
}

}  // namespace salvage::save
