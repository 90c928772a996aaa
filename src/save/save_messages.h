#pragma once
// The texts the save engine shows.

namespace salvage::save::msg {

inline constexpr const char* CannotSave =
    "Unable to continue saving recovered data.\n\nEither Destination Drive is inaccessible.\n\nOR\n\nThere is no "
    "free space available in drive to save recovered data.";
inline constexpr const char* InvalidDestination =
    "Invalid destination path or path is too long. Please provide a valid path location to save the recovered data.";
// A destination on the device being recovered: writing there could overwrite
// the very data the user wants back.
inline constexpr const char* DestinationOnSource =
    "The selected folder is on the drive you are recovering data from. Saving there may overwrite your lost data. "
    "Please select a folder on a different drive.";
inline constexpr const char* Saved = "Recovered data has been saved successfully.";
inline constexpr const char* DoesNotExist = "Does not exist.";
inline constexpr const char* AskStopSaving = "Do you want to stop saving?";
// A writer's text when it has none of its own; each file system's driver
// gives its own (fs::Driver::memoryErrorText).
inline constexpr const char* MemoryFat = "Memory Allocation Error save fat file.";

}  // namespace salvage::save::msg
