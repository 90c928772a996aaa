/*
 * Turns what the user selected into a scan request: the target's sectors and file system, or the
 * reason it is refused. The kind of drive item decides how the selection is built, a chosen range
 * is laid over it, and the target made from both is then checked for emptiness. The disk is read
 * only at the end, for a whole disk or a range of it without a chosen file system. A separate step
 * later works out the partition parameters, from the boot sector first and by an estimate second.
 */
#include "search/scan_request.h"

#include <algorithm>
#include <array>

#include "common/bytes.h"
#include "common/file_system_kind.h"
#include "fs/driver.h"
#include "search/basic/basic_search.h"
#include "search/basic/basic_selection.h"
#include "storage/boot_recognition.h"
#include "storage/fs_names.h"

namespace salvage::search {

namespace {

// The file system of a whole disk (or of a range of it) without a chosen
// one: what the first sector to read holds, else the size guess when asked.
FileSystemKind diskFileSystem(const DriveSelection& s, storage::SectorReader& reader, ScanRequest& out) {
    // `out.target` must be filled in already: its device path and first sector say what to read,
    // so with a range this is the range's first sector, not the disk's.
    std::array<std::uint8_t, kSectorSize> sector{};
    FileSystemKind found = FileSystemKind::Unknown;
    const bool read = reader.readSectors(1, out.target.devicePath, out.target.firstSector, sector.data(), false);
    if (read) found = fileSystemKind(storage::fileSystemOfFirstSector(sector));
    // Set before the size guess, so that a guessed file system is not reported as read from the
    // boot sector.
    out.fileSystemFromBootSector = found != FileSystemKind::Unknown;
    // The guess also follows a failed read, so an unreadable first sector is refused only when no
    // guess was asked for or the guess gives nothing.
    if (found == FileSystemKind::Unknown && s.guessFileSystemBySize)
        found = fileSystemKind(storage::guessFsBySize(0, s.diskSectors));
    if (found == FileSystemKind::Unknown)
        out.refusal = read ? ScanRefusal::NoFileSystem : ScanRefusal::UnreadableFirstSector;
    return found;
}

}  // namespace

ScanRequest ScanRequest::from(const DriveSelection& s, storage::SectorReader& reader) {
    ScanRequest out;
    const FileSystemKind listed = s.fileSystemChoice.value_or(fileSystemKind(s.fileSystem));
    BasicSelection sel;
    switch (s.kind) {
        case DriveItemKind::Partition:
            if (!s.partition) {
                out.refusal = ScanRefusal::NotScannable;
                return out;
            }
            sel = partitionSelection(s.diskNumber, *s.partition, listed, s.diskSectors);
            break;
        case DriveItemKind::Disk:
            // The listed file system is not used for a disk: Unknown stands here until the first
            // sector is looked at, after the checks.
            sel = diskSelection(s.diskNumber, s.fileSystemChoice.value_or(FileSystemKind::Unknown), s.diskSectors);
            // A range that is itself a partition also sets the partition's bounds; any other range
            // only limits what is scanned.
            if (s.range && s.rangeIsPartition) {
                sel.partitionStart = s.range->first;
                sel.partitionEnd = s.range->end;
            }
            break;
        case DriveItemKind::LogicalDrive:
            if (!s.info) {
                out.refusal = ScanRefusal::NotScannable;
                return out;
            }
            sel = logicalSelection(*s.info, s.logicalDriveOnDisk, s.diskSectors, s.volumePath);
            sel.fileSystem = s.fileSystemChoice.value_or(sel.fileSystem);
            break;
        case DriveItemKind::Recognised:
            // Read through the drive's own device, like the search that found it.
            if (!s.partition) {
                out.refusal = ScanRefusal::NotScannable;
                return out;
            }
            sel.fileSystem = listed;
            // The field is unsigned 16-bit, so a negative disk number becomes 0 instead of
            // wrapping to a large one.
            sel.diskNumber = static_cast<std::uint16_t>(std::max(s.diskNumber, 0));
            sel.partitionStart = s.partition->startSector;
            sel.partitionEnd = std::min(s.partition->endSector, s.diskSectors);
            sel.diskSectors = s.diskSectors;
            sel.selectionKind = DriveItemKind::Recognised;
            sel.devicePath = s.volumePath;
            break;
        default:
            out.refusal = ScanRefusal::NotScannable;
            return out;
    }
    // Laid over the selection after the switch, so a range works alike for each kind that gets
    // this far.
    if (s.range) {
        sel.rangeFirst = s.range->first;
        sel.rangeEnd = s.range->end;
    }
    out.target = basicScanTarget(sel);
    out.target.searchMode = s.searchMode;

    const fs::ScanTarget& t = out.target;
    // A range or partition of a disk never reaches past the disk's end.
    const bool onDisk = s.kind == DriveItemKind::Disk || s.kind == DriveItemKind::Partition;
    // With 1000 sectors on the disk, a target from 1000 to 1200 gets the end 1000 here and is
    // refused below as empty.
    const std::uint64_t end = onDisk ? std::min(t.endSector, s.diskSectors) : t.endSector;
    // A whole disk without a range is left out, so that one of 0 sectors is refused as EmptyDisk
    // and not as EmptyRange.
    const bool bounded = s.range || s.kind != DriveItemKind::Disk;
    // An empty range is refused, never taken for the whole selection.
    if (s.range && s.range->end <= s.range->first) {
        // The refused request carries the range as it was asked for, whatever the target was given
        // before.
        out.target.firstSector = s.range->first;
        out.target.endSector = s.range->end;
        out.refusal = ScanRefusal::EmptyRange;
        return out;
    }
    if (bounded && end <= t.firstSector) {
        out.refusal = ScanRefusal::EmptyRange;
        return out;
    }
    if (s.kind == DriveItemKind::Disk && s.diskSectors == 0) {
        out.refusal = ScanRefusal::EmptyDisk;
        return out;
    }
    if (s.kind == DriveItemKind::Disk && !s.fileSystemChoice) {
        out.target.fileSystem = diskFileSystem(s, reader, out);
        // Both fields get the same value, Unknown included when the disk is refused.
        out.target.originalFileSystem = out.target.fileSystem;
    }
    return out;
}

// Tries the boot sector first; the estimate runs only when that fails, the file system's driver
// allows one and the caller passed a function for it. An empty `estimate` is therefore fine and
// simply ends in None.
ParamsSource solvePartitionParameters(fs::ParamsJob& job, const ParamsEstimate& estimate) {
    if (fs::computePartitionParameters(job)) return ParamsSource::BootSector;
    // Only a file system that can be estimated is, as the computation left
    // it (FAT16 may have been relabelled FAT32).
    const fs::Driver* driver = fs::driverFor(job.target.fileSystem);
    if (driver && driver->hasParamsEstimate() && estimate && estimate(job)) return ParamsSource::DirectoryClusters;
    return ParamsSource::None;
}

}  // namespace salvage::search
