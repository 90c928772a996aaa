#include "app/saving_view.h"

#include <fmt/format.h>

#include "app/messages.h"
#include "save/recovered_name.h"
#include "storage/format_size.h"

namespace salvage::app {

namespace {
constexpr std::size_t kWrapAbove = 70;
}

std::string counterText(std::uint64_t done, std::uint64_t total) {
    if (done > total) total = done;
    return fmt::format("{} / {}", done, total);
}

std::string totalsText(std::uint64_t files, std::uint64_t folders) {
    return "( Total selected recovered data to be saved : " + countText(files, "File", "Files") + ", " +
           countText(folders, "Folder", "Folders") + " )";
}

std::string bytesText(std::uint64_t written, std::uint64_t size) {
    return storage::formatSize(written) + " / " + storage::formatSize(size);
}

std::string pathLineText(std::string_view path) {
    if (save::pathCharacters(path) <= kWrapAbove) return std::string(path);
    std::string out;
    out.reserve(path.size() + path.size() / 8);
    for (const char c : path) {
        if (c == '/') out += ' ';
        out += c;
    }
    return out;
}

std::string containingFolderOf(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos || slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

int progressPermille(std::uint64_t done, std::uint64_t total) {
    if (total == 0) return 0;
    if (done >= total) return 1000;
    return static_cast<int>(static_cast<long double>(done) * 1000 / total);
}

}  // namespace salvage::app

namespace salvage::app {

std::optional<std::string> freeSpaceWarning(std::uint64_t needed, std::optional<std::uint64_t> free) {
    if (!free || needed <= *free) return std::nullopt;
    return fmt::format(
        "The selected files need {} but the destination drive has only {} free: the save will stop when the drive is "
        "full, and the files that do not fit will not be saved.\n\nChoose a destination on a drive with more free "
        "space, or select fewer files.\n\nDo you want to save anyway?",
        storage::formatSizeTrimmed(needed), storage::formatSizeTrimmed(*free));
}

}  // namespace salvage::app
