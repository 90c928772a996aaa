#include "app/deep_scan_start.h"

#include <algorithm>

#include "app/messages.h"
#include "app/sector_fields.h"

namespace salvage::app {

std::string deepFileSystemChoice(std::string_view name) {
    const auto holds = [name](std::string_view part) { return name.find(part) != std::string_view::npos; };
    if (holds("FAT16") || name == "FAT") return "FAT16";
    if (holds("FAT32")) return "FAT32";
    if (holds("NTFS")) return "NTFS";
    if (holds("exFAT")) return "exFAT";
    return kUnknownFileSystem;
}

DeepRange deepRangeFromFields(std::string_view startText, std::string_view endText, std::uint64_t deviceSectors) {
    DeepRange range;
    const auto start = parseSector(startText);
    if (!start) {
        range.refusal = msg::EnterStartSector;
        return range;
    }
    const auto end = parseSector(endText);
    range.first = *start;
    range.end = end ? std::min(*end, deviceSectors) : 0;
    if (range.first >= range.end) range.refusal = msg::EndBeforeStart;
    return range;
}

std::string diskScanDescription(const std::string& caption, const std::string& fileSystem) {
    return caption + " as " + fileSystem;
}

std::string logicalScanDescription(const std::string& caption, const std::string& driveFileSystem,
                                   const std::string& fileSystem) {
    return driveFileSystem == fileSystem ? caption : caption + " as " + fileSystem;
}

std::string partitionScanDescription(int disk, std::uint32_t partitionNumber, const std::string& fileSystem,
                                     const std::string& sizeText) {
    return "Disk " + std::to_string(disk) + " ( Partition " + std::to_string(partitionNumber) + " / " + fileSystem +
           " / " + sizeText + " )";
}

std::string recognisedScanDescription(const std::string& drive, const std::string& recognised,
                                      const std::string& fileSystem, const std::string& sizeText) {
    return "( Drive - " + drive + " ) " + recognised + " / " + fileSystem + " / " + sizeText;
}

}  // namespace salvage::app
