#include "app/messages.h"

namespace salvage::app {

std::string driveSelectionHint(bool partitionSearchOffered, bool next) {
    if (partitionSearchOffered) return next ? msg::StartNext : msg::StartScanNow;
    return std::string(
               "Please select the Drive from which you want to recover data.\nSelect the Drive and click on '") +
           (next ? "Next" : "Scan Now") + "' button to continue...";
}

std::string diskAccessAdvice(bool allDisksProfile) {
    std::string text =
        "On Linux a disk is listed only when you may read it: start the program as a user with read access to the "
        "disk (for example a member of the \"disk\" group), or click 'Attach Disk Image' to work on an image of it.";
    if (!allDisksProfile)
        text += " Internal (fixed) disks are listed only when the program is started with --all-disks.";
    return text;
}

const char* programVersion() { return SALVAGE_VERSION; }

std::string aboutText(const std::string& productTitle) {
    return productTitle + "\nVersion " + programVersion() +
           "\n\nRecovers deleted files and folders from FAT, exFAT and NTFS drives and disk images.";
}

std::string countText(std::uint64_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string scanFailureText(const std::string& detail) {
    return "The scan stopped on an unexpected error (" + detail +
           "). What was found until then is shown; you can save it, or scan again.";
}

std::string askExitText(const std::string& productTitle) { return "Do you want to exit from " + productTitle + "?"; }

std::string completionText(SearchMode kind, bool found, bool stopped, std::optional<StopPoint> stoppedAt) {
    if (kind == SearchMode::Photo || kind == SearchMode::Video || kind == SearchMode::Signature)
        return stopped ? "Searching of files in specified disk sectors is stopped."
                       : "Searching of files in specified disk sectors is completed.";
    const std::string mode = kind == SearchMode::Basic ? "Basic" : "Deep";
    // A position at the range's end says nothing (the sweep had ended).
    if (stoppedAt && stoppedAt->sector >= stoppedAt->endSector) stoppedAt.reset();
    const std::string where =
        stoppedAt ? " at sector " + std::to_string(stoppedAt->sector) + " of " + std::to_string(stoppedAt->endSector)
                  : std::string();
    if (stopped && !found)
        return mode + " Search was stopped" + where +
               " before it found any folder: start it again to search the rest of the range.";
    if (!found) {
        if (kind == SearchMode::Basic)
            return "Recovery is not possible in Basic Search Mode: use Deep Search for a formatted or damaged volume, "
                   "or Search More Partitions for a partition the table no longer lists.";
        return "Recovery is not possible in Deep Search Mode: use Photo Search or Signature Search, which find files "
               "by their contents without a file system.";
    }
    if (stopped && stoppedAt)
        return "Recovery is stopped" + where + " in " + mode +
               " Search Mode: the folders found until then are listed; start the search again to search the rest.";
    return std::string("Recovery is ") + (stopped ? "stopped" : "completed") + " in " + mode +
           " Search Mode, If your data is not recovered, use other search modes to recover your data.";
}

std::string carveDestinationFailedText(std::uint64_t filesWritten) {
    return "Searching of files in specified disk sectors is stopped: the destination drive is full or cannot be "
           "written. " +
           std::to_string(filesWritten) + (filesWritten == 1 ? " file was" : " files were") +
           " saved before; free some space or choose another destination, and search again.";
}

}  // namespace salvage::app
