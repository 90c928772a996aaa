#include "save/folder_path.h"

#include <cerrno>

#include "platform/path_ops.h"
#include "save/recovered_name.h"

namespace salvage::save {

namespace {

// A redirected folder can itself be too long; this many redirections in a
// row give up on the item.
constexpr int kMaxRedirections = 4;

// 0 when the folder exists afterwards, else the errno of the failure.
int makeOne(const std::string& path) {
    const int error = platform::makeFolder(path);
    if (error == 0) return 0;
    if (error == EEXIST) return platform::isFolder(path) ? 0 : ENOTDIR;
    return error;
}

std::string stripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string createFolderPathDepth(SaveSession& session, SavePrompts& prompts, const std::string& rawPath, int depth);

std::string resolveLongPathDepth(SaveSession& session, SavePrompts& prompts, const std::string& path, int depth) {
    if (session.quietMode || depth >= kMaxRedirections) return {};
    if (!session.longPathDecided) {
        const LongPathReply reply = prompts.askLongPath(path);
        if (reply.choice == LongPathReply::Choice::Ignore || reply.folder.empty()) {
            if (reply.applyToAll) {
                session.longPathDecided = true;
                session.ignoreLongPaths = true;
            }
            return {};
        }
        const std::string chosen = createFolderPathDepth(session, prompts, withTrailingSlash(reply.folder), depth + 1);
        if (chosen.empty()) return {};
        session.redirectFolder = withTrailingSlash(chosen);
        if (reply.applyToAll) {
            session.longPathDecided = true;
            session.destinationRoot = session.redirectFolder;
        }
    }
    if (session.ignoreLongPaths || session.redirectFolder.empty()) return {};
    return createFolderPathDepth(session, prompts, joinPath(session.redirectFolder, lastComponent(path)), depth + 1);
}

std::string createFolderPathDepth(SaveSession& session, SavePrompts& prompts, const std::string& rawPath, int depth) {
    const std::string path = stripTrailingSlashes(rawPath);
    if (path.empty()) return {};
    const int first = makeOne(path);
    if (first == 0) return path;
    if (first == ENAMETOOLONG) return resolveLongPathDepth(session, prompts, path, depth);
    if (first != ENOENT) return {};

    // Create every prefix from the left; a prefix that is too long is
    // redirected and the rest of the path follows under its new place.
    std::string current;
    std::size_t pos = 0;
    if (path.front() == '/') {
        current = "/";
        pos = 1;
    }
    while (pos <= path.size()) {
        const std::size_t slash = path.find('/', pos);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        const std::string component = path.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty()) continue;
        const std::string next = current.empty() ? component : joinPath(current, component);
        const int error = makeOne(next);
        if (error == ENAMETOOLONG) {
            current = resolveLongPathDepth(session, prompts, next, depth);
            if (current.empty()) return {};
        } else if (error != 0) {
            return {};
        } else {
            current = next;
        }
    }
    return current;
}

}  // namespace

std::string lastComponent(const std::string& path) {
    const std::string stripped = stripTrailingSlashes(path);
    const auto slash = stripped.rfind('/');
    return slash == std::string::npos ? stripped : stripped.substr(slash + 1);
}

std::string createFolderPath(SaveSession& session, SavePrompts& prompts, const std::string& path) {
    return createFolderPathDepth(session, prompts, path, 0);
}

std::string resolveLongPath(SaveSession& session, SavePrompts& prompts, const std::string& path) {
    return resolveLongPathDepth(session, prompts, path, 0);
}

}  // namespace salvage::save
