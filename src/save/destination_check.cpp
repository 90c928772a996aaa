#include "save/destination_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "save/recovered_name.h"
#include "save/save_messages.h"

namespace salvage::save {

std::optional<std::string> checkDestination(const std::string& folder) {
    if (folder.empty()) return std::string(msg::InvalidDestination);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) return std::string(msg::InvalidDestination);

    // mkdir answers for the folder's medium (read-only, full, permissions)
    // where a look at the mode bits would not.
    const std::string probe = joinPath(folder, "kvsave");
    if (::mkdir(probe.c_str(), 0700) == 0) {
        ::rmdir(probe.c_str());
        return std::nullopt;
    }
    if (errno == EEXIST) return std::nullopt;
    return std::string(msg::InvalidDestination);
}

}  // namespace salvage::save
