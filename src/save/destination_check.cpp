/*
 * Decides whether recovered files can go into a chosen folder, and picks the message for a
 * refusal. destinationOnSource has to run before checkDestination, because the latter creates
 * folders and so may write to the storage being recovered.
 */
#include "save/destination_check.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/errno_values.h"
#include "platform/path_ops.h"
#include "platform/source_storage.h"
#include "save/recovered_name.h"
#include "save/save_messages.h"

namespace salvage::save {

std::optional<std::string> destinationOnSource(const std::string& folder, const std::string& sourceFile,
                                               const std::string& sysfsRoot) {
    if (folder.empty() || sourceFile.empty()) return std::nullopt;
    if (platform::folderOnSourceStorage(folder, sourceFile, sysfsRoot)) return std::string(msg::DestinationOnSource);
    return std::nullopt;
}

std::string destinationFailureText(int error) {
    switch (error) {
        case EROFS:
            return msg::DestinationReadOnly;
        case EACCES:
        case EPERM:
            return msg::DestinationNoPermission;
        // A used-up quota (EDQUOT) stops writes even when the drive itself has room, and gets the
        // same text.
        case ENOSPC:
        case EDQUOT:
            return msg::DestinationFull;
        default:
            return msg::InvalidDestination;
    }
}

std::optional<std::string> checkDestination(const std::string& folder) {
    if (folder.empty()) return std::string(msg::InvalidDestination);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // On POSIX this value is an errno, so the switch used for mkdir serves here too. Parent
    // folders created before the failure stay.
    if (ec) return destinationFailureText(ec.value());
    if (!std::filesystem::is_directory(folder, ec)) return std::string(msg::InvalidDestination);

    // mkdir answers for the folder's medium (read-only, full, permissions)
    // where a look at the mode bits would not.
    const std::string probe = joinPath(folder, "kvsave");
    const int error = platform::makeFolder(probe, 0700);
    if (error == 0) {
        platform::removeFolder(probe);
        return std::nullopt;
    }
    // A kvsave that was there before is left in place; only one made by this call is removed.
    if (error == EEXIST) return std::nullopt;
    return destinationFailureText(error);
}

}  // namespace salvage::save
