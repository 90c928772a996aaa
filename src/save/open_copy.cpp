#include "save/open_copy.h"

#include <filesystem>
#include <system_error>

#include "platform/path_ops.h"
#include "save/recovered_name.h"

namespace salvage::save {

namespace {
constexpr std::size_t kDisplayLength = 45;

std::string extensionOf(std::string_view name) {
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}
}  // namespace

std::string temporaryName(unsigned number, std::string_view fileName) {
    std::string name = "KVRC" + std::to_string(number);
    const auto dot = fileName.rfind('.');
    if (dot != std::string_view::npos) {
        const std::string extension = extensionOf(fileName);
        name += ".";
        if (!extension.empty()) name += cleanRecoveredName(extension);
    }
    return name;
}

std::string displayName(std::string_view fileName) {
    if (pathCharacters(fileName) <= kDisplayLength) return std::string(fileName);
    std::size_t bytes = 0;
    for (std::size_t seen = 0; bytes < fileName.size(); ++bytes) {
        if ((static_cast<unsigned char>(fileName[bytes]) & 0xC0) != 0x80) {
            if (seen == kDisplayLength) break;
            ++seen;
        }
    }
    return std::string(fileName.substr(0, bytes)) + " . . ." + extensionOf(fileName);
}

unsigned OpenCopies::copiesMade() const {
    std::lock_guard lock(mutex_);
    return counter_;
}

std::string OpenCopies::prepare(SaveSession& session, std::uint64_t key, std::string_view fileName, std::uint64_t size,
                                const CopyWriter& write) {
    std::error_code ec;
    if (folder_.empty()) return {};
    std::filesystem::create_directories(folder_, ec);
    if (!std::filesystem::is_directory(folder_, ec)) return {};

    std::string target;
    bool fresh = false;
    {
        std::lock_guard lock(mutex_);
        // Empty files have no data and share one key (no cluster): each gets
        // a copy of its own, under its own name.
        if (const auto it = cache_.find(key); size != 0 && it != cache_.end()) {
            target = joinPath(folder_, it->second);
        } else {
            const std::string name = temporaryName(counter_ + 1, fileName);
            target = joinPath(folder_, name);
            fresh = true;
        }
    }
    if (const platform::PathEntry there = platform::entryAt(target); there.kind != platform::EntryKind::None) {
        if (!fresh && there.kind == platform::EntryKind::File && there.size >= size) return target;
        platform::removeFile(target);
    }

    session.quietMode = true;
    session.skipCurrentFile = false;
    session.stopRequested = false;
    write(target);
    session.quietMode = false;
    if (fresh) {
        std::lock_guard lock(mutex_);
        ++counter_;
        if (size != 0) cache_.emplace(key, target.substr(target.rfind('/') + 1));
    }
    return target;
}

unsigned deleteTemporaryCopies(const std::string& folder) {
    unsigned deleted = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find("KVRC") == std::string::npos || !it->is_regular_file(ec)) continue;
        if (std::filesystem::remove(it->path(), ec)) ++deleted;
    }
    return deleted;
}

}  // namespace salvage::save
