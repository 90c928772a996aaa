#pragma once
// What the Deep Search screen's Scan Now reads from its controls: the file
// system to look for, the sector range of the fields, and the description a
// scan and its log carry.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace salvage::app {

namespace msg {
inline constexpr const char* SelectFileSystemType = "Select file system type for recovery of selected drive.";
inline constexpr const char* EnterStartSector = "Please enter the 'Start Sector' of the Drive.";
}  // namespace msg

// The label of the file-system list and its entries, in the list's order.
inline constexpr const char* kFileSystemListLabel = "Search selected Drive's file system as:";
inline constexpr std::array<const char*, 5> kDeepFileSystems{"FAT16", "FAT32", "NTFS", "exFAT", "Unknown"};
inline constexpr const char* kUnknownFileSystem = "Unknown";

// The list's entry for an item's file-system name: "FAT16" for a name that
// holds "FAT16" or is "FAT", then "FAT32", "NTFS", "exFAT" when the name
// holds them, else "Unknown".
std::string deepFileSystemChoice(std::string_view name);

// The four range fields a drive selection sets.
struct RangeFieldValues {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t min = 0;
    std::uint64_t max = 0;
    bool operator==(const RangeFieldValues&) const = default;
};

// The sectors [first, end) the fields ask for, or the message that refuses
// them. The fields hold sectors of the selection's device; an end beyond
// the device's `deviceSectors` is lowered to it.
struct DeepRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    std::string refusal;  // empty when the range may be swept
};
DeepRange deepRangeFromFields(std::string_view startText, std::string_view endText, std::uint64_t deviceSectors);

// The scan description of a Deep Search: "CAPTION as FS" for a disk; the
// caption, with " as FS" when the drive holds another file system, for a
// logical drive; "Disk D ( Partition P / FS / SIZE )" for a partition.
std::string diskScanDescription(const std::string& caption, const std::string& fileSystem);
std::string logicalScanDescription(const std::string& caption, const std::string& driveFileSystem,
                                   const std::string& fileSystem);
std::string partitionScanDescription(int disk, std::uint32_t partitionNumber, const std::string& fileSystem,
                                     const std::string& sizeText);
// A file system found inside a logical drive: "( Drive - LETTER ) RecognisedN / FS / SIZE".
std::string recognisedScanDescription(const std::string& drive, const std::string& recognised,
                                      const std::string& fileSystem, const std::string& sizeText);

}  // namespace salvage::app
