#pragma once
// What a scanning log holds besides the results tree and the EntryVector:
// the header, the drive reference, the scan target with both parameter
// records, the Deep Search tables, the scan description and the volume start.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/partition_params.h"
#include "common/fat_system_row.h"
#include "results/partition_context_table.h"

namespace salvage::scanlog {

// The format mark every log is written with; a mark holding it carries
// `fileCount` in the folder records.
inline constexpr const char* kFormatMark = "KVRWIN7SR2015_2023";
// Marks without "_2023" (older logs) have no `fileCount`.
inline constexpr const char* kOlderFormatMark = "KVRWIN7SR2015";
// What a format mark must contain to be a scanning log at all.
inline constexpr const char* kFormatMarkKey = "KVRWIN7SR";
// The line that ends the folder tree.
inline constexpr const char* kTreeEndMark = "KVRWIN7SR2015/:*?\"<>|";
// After the last section, logs with file records carry the marks that the
// seven texts of a record have no room for: this text, the record count, and
// one 16-bit value of kEntryFlag bits per record in record order. Readers
// that stop after the last section never see it. A log with the current
// format mark and file records that ends without it was cut short and is
// refused; an older log without it loads with no marks.
inline constexpr const char* kEntryFlagsMark = "KVR_ENTRY_FLAGS";
// The trailer that gives the source's sector size; only a source of sectors
// other than 512 bytes has one, so the logs of all others stay as they were.
inline constexpr const char* kSectorSizeMark = "KVR_SECTOR_SIZE";
namespace entry_flag {
inline constexpr std::uint16_t Deleted = 0x01, NoFatChain = 0x02;
}
// Last of all, a log of a scan that was stopped carries this text, the
// sector the scan had reached and the end of its range. Readers that stop
// before it never see it; a log without it is of a scan that ran to its end.
inline constexpr const char* kStoppedScanMark = "KVR_SCAN_STOPPED";
// The name in the top item's folder record.
inline constexpr const char* kRootItemRecordName = "Root_Item";

// Screen numbers of the header.
inline constexpr std::uint32_t kBasicScreen = 1;
inline constexpr std::uint32_t kDeepScreen = 2;

// Which drive the log was saved from.
struct DriveReference {
    enum class Kind { Physical, Logical };  // "PHY" / "LOG"
    Kind kind = Kind::Physical;
    // "PHY": the disk's identity as kept in diskIdentities (model || size text
    // || total sectors || disk number) and the disk number.
    std::string diskIdentity;
    std::uint16_t diskNumber = 0;
    // "LOG": the logical drive's volume path and the partition end.
    std::string volumePath;
    std::uint64_t partitionEnd = 0;
};

// Where a stopped scan stopped: the sector it had reached of its range.
struct StoppedScan {
    std::uint64_t sector = 0;
    std::uint64_t endSector = 0;
};

struct ScanLogState {
    std::uint32_t screen = kBasicScreen;   // 1 Basic Search, 2 Deep Search
    std::string selectionKind;             // the header text: "Hard Disk", "part", "Logical", ...
    std::string formatMark = kFormatMark;  // as read; always kFormatMark when written
    std::string diskModel;                 // the current disk's model text
    DriveReference drive;
    fs::ScanTarget target;  // with targetParams; devicePath is set by loading
    fs::PartitionParams workingParams;
    FileSystemKind targetFileSystem = FileSystemKind::Unknown;   // the file system held with targetParams
    std::vector<FatSystemRow> fileSystems;                       // Deep Search, FAT targets
    std::vector<results::PartitionContextRow> partitionContext;  // Deep Search, exFAT and NTFS targets
    std::string scanDescription;
    std::uint64_t volumeStart = 0;  // of the logical drive last scanned; 0 when none
    std::uint32_t sectorSize = 512;  // bytes per sector of the source the scan read
    std::optional<StoppedScan> stopped;  // set when the scan was stopped before its end

    bool deepSearch() const { return screen == kDeepScreen; }
};

// Which optional sections a log with this state holds.
bool hasFileSystemSection(const ScanLogState& state);        // section 6
bool hasEntrySection(const ScanLogState& state);             // section 10
bool hasPartitionContextSection(const ScanLogState& state);  // section 11

}  // namespace salvage::scanlog
