#include "save/name_conflict.h"

#include <string>

#include "platform/path_ops.h"

namespace salvage::save {

namespace {

constexpr unsigned long long kMaxRenameAttempts = 100000;

// A path split at its last "/" and at the last dot of the name after it.
struct PathParts {
    std::string_view folder, stem, extension;
    bool hasDot = false;
};

PathParts splitPath(std::string_view path) {
    PathParts p;
    const auto slash = path.rfind('/');
    p.folder = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The dot that starts a hidden file's name is no extension's.
    const auto dot = name.rfind('.');
    p.hasDot = dot != std::string_view::npos && dot != 0;
    p.stem = p.hasDot ? name.substr(0, dot) : name;
    p.extension = p.hasDot ? name.substr(dot + 1) : std::string_view();
    return p;
}

}  // namespace

bool pathExists(const std::string& path) { return platform::entryAt(path).kind != platform::EntryKind::None; }

std::string firstNumberedName(std::string_view path, const ExistsFunction& exists) {
    const PathParts p = splitPath(path);
    for (unsigned long long n = 2; n < kMaxRenameAttempts; ++n) {
        std::string candidate;
        candidate.append(p.folder).append(p.stem).append(" (").append(std::to_string(n)).append(")");
        if (p.hasDot) candidate.append(".").append(p.extension);
        if (!exists(candidate)) return candidate;
    }
    return {};
}

std::string resolveNameConflict(SaveSession& session, SavePrompts& prompts, const std::string& path,
                                const ExistsFunction& exists) {
    if (!exists(path)) return path;
    // Another file of this save took the name: both files are kept.
    if (session.createdThisSave(path)) {
        const std::string numbered = firstNumberedName(path, exists);
        if (!numbered.empty()) return numbered;
    }
    session.conflictPath = path;
    if (session.quietMode) return path;
    switch (session.conflictAnswer) {
        case answer::SkipAll:
            return {};
        case answer::RenameAll:
            return firstNumberedName(path, exists);
        case answer::OverwriteAll:
            return path;
        default:
            break;
    }

    const ConflictReply reply = prompts.askNameConflict(path, firstNumberedName(path, exists));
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
