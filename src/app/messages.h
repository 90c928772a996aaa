#pragma once
// The texts the search screens share, and the completion message of a scan.

#include <cstdint>
#include <optional>
#include <string>

#include "common/search_mode.h"
#include "search/scan_messages.h"

namespace salvage::app {

namespace msg {
inline constexpr const char* ScanRunning =
    "The Disk scanning process is still going on.\n\nPlease allow the scanning process to be completed or you can "
    "also stop the scanning by clicking on 'Stop Search' button.";
inline constexpr const char* ScanRunningSave =
    "The Disk scanning process is still going on.\n\nTo save the recovered data, please allow the scanning process "
    "to be completed.";
inline constexpr const char* AskSaveLog =
    "Do you want to save scanning log file?\n\nYou can use the scanning log to directly load the recovery results "
    "without scanning the drive again.";
inline constexpr const char* ScanRunningLog =
    "The Disk scanning process is still going on.\n\nTo save the scanning log file of recovery, please allow the "
    "scanning process to be completed.";
inline constexpr const char* NothingToLog =
    "To save the scanning Log file of recovery, first you need to scan the drive and recover the lost data.";
inline constexpr const char* InvalidLog =
    "The selected scanning log file is invalid. The recovery cannot continue with this log file.\n\nPlease select "
    "the drive to continue with recovery.";
inline constexpr const char* CannotSave =
    "Unable to continue saving recovered data.\n\nEither Destination Drive is inaccessible.\n\nOR\n\nThere is no "
    "free space available in drive to save recovered data.";
inline constexpr const char* SectorRange =
    "'Sector Range' option provides the facility to choose the range of Start and End sectors of storage media to "
    "recover lost data.\n\nPlease drag Left and Right edges of Slider to enter sector range.\n\nYou can also enter "
    "these values manually.";
inline constexpr const char* SelectPhysical =
    "Please select the Physical Drive to search deleted or missing Partitions.";
inline constexpr const char* SelectPhysicalOrLogical =
    "Please Select the Physical or Logical Drive to search deleted or missing Partitions.";
inline constexpr const char* DriveUnavailable =
    "Selected drive may not available for recovery. Please check drive is properly connected.";
inline constexpr const char* AskStop = "Do you want to stop searching?";
inline constexpr const char* AssociationFailed = "Could not create or open a registry key for log file association.";
inline constexpr const char* AskStopPartitions = "Do you want to stop searching partition?";
inline constexpr const char* EndBeforeStart =
    "The value of 'End Sector' should be greater than 'Start Sector' of the Drive.";
inline constexpr const char* SelectDrive = "Please select the Drive from which you want to recover data.";
inline constexpr const char* NoRefresh =
    "Disk scanning process is in progress.\n\nYou can refresh the list of Drives only before starting the scanning "
    "process.";
inline constexpr const char* MediaMoved =
    "Original Media has been moved or removed.\n\nThe drive from which selected scanning Log file was saved, seems "
    "to be moved or disconnected. Recovery for selected drive cannot continue with this log file. Please select the "
    "correct drive from tree and continue with recovery.";
inline constexpr const char* StartScanNow =
    "Please select the Drive from which you want to recover data.\nIn case of Deleted or missing Partitions, click "
    "on 'Search More Partitions' button to find lost drives.\nSelect the Drive and click on 'Scan Now' button to "
    "continue...";
inline constexpr const char* StartNext =
    "Please select the Drive from which you want to recover data.\nIn case of Deleted or missing Partitions, click "
    "on 'Search More Partitions' button to find lost drives.\nSelect the Drive and click on 'Next' button to "
    "continue...";
inline constexpr const char* SelectAndSave =
    "\nPlease Select the Files and Folders and Click on 'Save Data' button to recover your data.";
inline constexpr const char* ViewRecovered =
    "To view the recovered Data, please click on 'Open Containing Folder' button. Or\nClick on 'Back' button to "
    "select another disk for recovery.";
inline constexpr const char* HowToStop =
    "\nTo Stop recovery, click on 'Stop Search' button or please wait for the process to be completed.";
inline constexpr const char* Scanning =
    "You can stop searching Files and Folders by clicking on 'Stop Search' button.\nHowever, it is strongly "
    "recommended that you should allow the software to complete the searching Process.";
inline constexpr const char* Saving =
    "To stop saving Data press 'Stop' button or Please wait for the process to be completed. It is strongly "
    "recommended that you should allow the software to complete the saving of Data.";
// A disk or image of 0 bytes: there is no sector range to speak of.
inline constexpr const char* DriveEmpty =
    "The selected drive is empty (0 bytes): there is nothing on it to recover. If it is a disk image file, check "
    "that the image was copied completely.";
inline constexpr const char* UnableToCalculateParams = search::msg::UnableToCalculateParams;
}  // namespace msg

// The status line of drive selection: msgStartScanNow (msgStartNext with
// `next`) when the screen offers "Search More Partitions", else the same
// without the line that points at that button.
std::string driveSelectionHint(bool partitionSearchOffered, bool next = false);

// The no-drive window's advice for Linux: a disk is listed only when its
// device file may be read; fixed disks only with --all-disks (not named when
// that profile is already on).
std::string diskAccessAdvice(bool allDisksProfile);

// "1 File", "2 Files": a count with its noun in agreement.
std::string countText(std::uint64_t count, const std::string& one, const std::string& many);

// The About box: the product title and the version this program was built as.
std::string aboutText(const std::string& productTitle);
// The program's version, from the project's build description.
const char* programVersion();

// The scan worker ended on an unexpected error (`detail`, one line): what
// was found until then stays on the screen.
std::string scanFailureText(const std::string& detail);

// "Do you want to exit from <title>?"
std::string askExitText(const std::string& productTitle);

// Where a stopped scan was: the sector it had reached and the end of its range.
struct StopPoint {
    std::uint64_t sector = 0;
    std::uint64_t endSector = 0;
};

// The completion message of a search. Basic and Deep pass whether something
// was found and whether the user stopped it (and, when known, where); the
// signature searches pass only whether they were stopped. A search that
// found nothing names the modes to try next; a stopped one says it stopped,
// never that recovery is not possible.
std::string completionText(SearchMode kind, bool found, bool stopped, std::optional<StopPoint> stoppedAt = {});

// The end of a signature search whose files could not be written (a full or
// lost destination): it stopped there, with how many files it wrote before.
std::string carveDestinationFailedText(std::uint64_t filesWritten);

}  // namespace salvage::app
