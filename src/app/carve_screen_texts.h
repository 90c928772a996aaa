#pragma once
// The texts of the carving screens (Photo Search and the Video and
// signature screen): their mode names, page texts, information list, the
// notes of the preview limits, and how a carved file's end is named.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/product_profile.h"
#include "common/search_mode.h"
#include "search/signature/carve_types.h"
#include "storage/drive_tree.h"

namespace salvage::app {

namespace msg {
inline constexpr const char* DestinationMissing =
    "Please specify the Destination path where the recovered data will be saved by clicking on 'Browse' button.";
inline constexpr const char* SelectExtension =
    "Please select at least one Extension type to continue recovery process.";
inline constexpr const char* ThoroughCheck = "Also perform Thorough Scanning Algorithm Search";
inline constexpr const char* AlgorithmText =
    "\nKVR Primary scanning Algorithm emphasizes on recovery of file types that are created by world's most of the "
    "Digital Camera, Mobile Phones, digital gadgets and Editing or Organizing tools.\n\nKVR Thorough Scanning "
    "Algorithm Search Empowers the recovery procedure to find additional and exceptional files structures that are "
    "not recoverable in General Recovery Procedure (most likely due to exceptional internal structure of such "
    "files). However, enabling the Thorough Scanning Algorithm Search doubles the time taken by Primary Recovery "
    "procedure.";
inline constexpr const char* PreviewClearNote =
    "To maintain the speed of recovery, thumbnails preview window is cleared after every 2000 thumbnails.";
inline constexpr const char* PreviewClearing = "Clearing current preview window...";
inline constexpr const char* FileListClearNote =
    "To maintain the speed of recovery, recovered file window is cleared after every 2000 files.";
inline constexpr const char* FileListClearing = "Clearing recovered file window...";
inline constexpr const char* GeneralStep = "( 1 / 2 ) General Recovery Procedure";
inline constexpr const char* ThoroughStep = "( 2 / 2 ) Thorough Scanning Algorithm";
}  // namespace msg

// "Photo", "Video", or the profile's signature label ("Signature", "Raw").
std::string carveModeName(SearchMode mode, const ProductProfile& profile);

// The destination box's label: "Browse path where the recovered data will
// be saved by " + the program's title.
std::string destinationLabelText(const std::string& productTitle);

// "Recovery Mode: " + mode name + " Search".
std::string recoveryModeText(const std::string& modeName);

// The status line of the destination page: where under the chosen folder
// the files go; a line break first when the base name is shorter than 18.
std::string destinationPageStatus(const std::string& programBaseName, const std::string& modeName);

// The rows of the information list: the search type, then for a partition
// or logical drive its type, the range and the drive, for a disk the range
// and the drive. The range is [start, end) as the fields hold it.
struct CarveSearchSummary {
    std::string modeName;
    DriveItemKind kind = DriveItemKind::None;
    std::string partitionType;
    std::uint64_t startSector = 0;
    std::uint64_t endSector = 0;
    std::string drive;
};
std::vector<std::pair<std::string, std::string>> informationRows(const CarveSearchSummary& summary);

// What a carved file's end says about it: a whole file, or one cut where
// the search could not tell its end. The short text goes beside the file's
// name, the long one into its tool tip.
bool carvedWhole(search::signature::CarveEnd end);
std::string carveEndShortText(search::signature::CarveEnd end);
std::string carveEndLongText(search::signature::CarveEnd end);
// The same for a file, which also says when it was put back together from
// pieces that lay apart.
std::string carvedFileShortText(const search::signature::CarvedFile& file);
std::string carvedFileLongText(const search::signature::CarvedFile& file);

// The preview limits: a thumbnail view or a recovered-file list that holds
// 2000 items is emptied before the next is added.
inline constexpr std::size_t kPreviewLimit = 2000;
inline bool clearBeforeAdding(std::size_t itemsShown) { return itemsShown >= kPreviewLimit; }
// Which new items are scrolled into view: every fifth thumbnail from the
// first, every recovered file at a multiple of ten.
inline bool scrollThumbnailIntoView(std::size_t position) { return position % 5 == 0; }
inline bool scrollRecoveredFileIntoView(std::size_t position) { return position % 10 == 0; }

}  // namespace salvage::app
