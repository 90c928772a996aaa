#include "cli/scan_target_cli.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "cli/drive_listing_cli.h"
#include "common/bytes.h"
#include "common/file_system_kind.h"
#include "platform/block_file.h"
#include "platform/volume_probe.h"
#include "search/scan_request.h"
#include "storage/boot_recognition.h"

namespace salvage::cli {

namespace {

// Whether the logical drive is read through its area on its disk (physical)
// rather than through its own device. Without --volume-scan a volume is read
// on its disk, as the desktop program does without asking; for a volume of
// a dynamic disk the desktop program asks, so the option must answer.
bool readsOnItsDisk(const SourceOptions& opts, const storage::DriveInfo& volume) {
    if (opts.volumeScan) return *opts.volumeScan == "physical";
    if (!volume.isDynamic) return true;
    throw CLI::ValidationError("--volume", "logical drive " + *opts.volume +
                                               " lies on a dynamic disk: add --volume-scan logical to read it "
                                               "through its own device, or --volume-scan physical to read its area "
                                               "on disk " +
                                               std::to_string(volume.diskNumber));
}

// --volume ID: the logical drive the drive tree lists with that id, on the
// disk SOURCE names, mapped onto its disk.
CliScanTarget volumeScanTarget(CliContext& ctx, const SourceOptions& opts, SearchMode searchMode) {
    CliScanTarget out;
    out.source = ctx.resolveSource(opts);
    const std::string& id = *opts.volume;
    const auto volume = listedLogicalDrive(ctx, id);
    if (volume->diskNumber != out.source.diskNumber) {
        const auto disk = ctx.app.registry->disk(volume->diskNumber);
        throw UserError(fmt::format("logical drive {} lies on disk {} ({}), not on {}: give that disk as SOURCE", id,
                                    volume->diskNumber, disk ? disk->backingPath : std::string("?"), opts.source));
    }
    search::DriveSelection sel;
    sel.kind = DriveItemKind::LogicalDrive;
    sel.diskNumber = volume->diskNumber;
    sel.diskSectors = out.source.totalSectors;
    sel.fileSystem = volume->fileSystemText;
    sel.info = volume;
    sel.volumePath = platform::volumeDevicePath(*ctx.app.registry, id);
    sel.searchMode = searchMode;
    sel.logicalDriveOnDisk = readsOnItsDisk(opts, *volume);
    out.fileSystemText = opts.fileSystem.value_or(volume->fileSystemText);
    if (opts.fileSystem) sel.fileSystemChoice = fileSystemKind(*opts.fileSystem);
    const search::ScanRequest request = search::ScanRequest::from(sel, ctx.app.reader);
    if (!sel.logicalDriveOnDisk) {
        // Read through the volume's own device, from its sector 0.
        Error error;
        if (!platform::BlockFile::open(sel.volumePath, &error))
            throw UserError(cannotOpenDevice(sel.volumePath, error));
        out.source.devicePath = sel.volumePath;
        out.source.backingPath = sel.volumePath;
        out.source.totalSectors = request.target.partitionEnd;
    }
    out.target = request.target;
    if (request.refusal == search::ScanRefusal::EmptyRange)
        throw UserError(fmt::format("logical drive {} ({} to {}) lies beyond the {} sectors of {}", id,
                                    volume->volumeStart, volume->volumeEnd, out.source.totalSectors,
                                    out.source.backingPath));
    // A logical drive is read up to its own end, whichever way it is read.
    out.target.byteLimit = out.target.partitionEnd * kSectorSize;
    if (!isSearchableName(out.fileSystemText))
        throw UserError(
            fmt::format("logical drive {} holds {}, not FAT16, FAT32, exFAT or NTFS; name the file "
                        "system with --fs to read it as one",
                        id, out.fileSystemText));
    return out;
}

}  // namespace

CliScanTarget makeScanTarget(CliContext& ctx, const SourceOptions& opts, SearchMode searchMode) {
    if (opts.volume) return volumeScanTarget(ctx, opts, searchMode);

    CliScanTarget out;
    out.source = ctx.resolveSource(opts);
    const std::uint64_t diskSectors = out.source.totalSectors;
    search::DriveSelection sel;
    sel.kind = DriveItemKind::Disk;
    sel.diskNumber = out.source.diskNumber;
    sel.diskSectors = diskSectors;
    sel.searchMode = searchMode;
    if (opts.fileSystem) sel.fileSystemChoice = fileSystemKind(*opts.fileSystem);

    if (opts.searchPartitions && !opts.partition) {
        // The whole disk: the scan searches it when it finds no boot sector.
        if (opts.start || opts.end)
            throw UserError(
                "--search-partitions searches the whole disk: leave out --start/--end, or choose a "
                "partition with -p N (run 'salvage-cli partitions " +
                opts.source + " --mode " + *opts.searchPartitions + "' to see the numbers)");
        out.automaticSearch = automaticSearchFor(ctx, out.source.diskNumber, *opts.searchPartitions);
    }
    std::optional<ListedPartitionChoice> listed;
    if (opts.partition) {
        // -p N: the N-th partition the drive tree lists under the disk.
        listed = listedPartition(ctx, out.source.diskNumber, *opts.partition, opts.searchPartitions);
        sel.kind = DriveItemKind::Partition;
        sel.partition = listed->entry;
        sel.fileSystem = listed->fileSystem;
        if (!sel.fileSystemChoice) sel.fileSystemChoice = fileSystemKind(listed->fileSystem);
        if (std::min(listed->entry.endSector, diskSectors) <= listed->entry.startSector)
            throw UserError(fmt::format("partition {} ({} to {}) lies beyond the disk's {} sectors", *opts.partition,
                                        listed->entry.startSector, listed->entry.endSector, diskSectors));
    }
    if (opts.start || opts.end) {
        // Never beyond the disk: a range that leaves it is refused, not cut.
        // Without -p the range is taken as the partition itself: the exFAT
        // boot sector is read at partitionStart, so it must be the range's
        // first sector.
        if (opts.end && *opts.end > diskSectors)
            throw CLI::ValidationError("--end", fmt::format("{} lies beyond the end of {}: it has {} sectors (--end "
                                                            "is one past the last sector, at most {})",
                                                            *opts.end, out.source.backingPath, diskSectors,
                                                            diskSectors));
        if (opts.start && *opts.start >= diskSectors)
            throw CLI::ValidationError("--start", fmt::format("{} lies beyond the end of {}: it has {} sectors",
                                                              *opts.start, out.source.backingPath, diskSectors));
        sel.range = search::SectorRange{opts.start.value_or(0), opts.end.value_or(diskSectors)};
        sel.rangeIsPartition = !listed;
        if (sel.range->end <= sel.range->first)
            throw CLI::ValidationError(
                "--end", fmt::format("the range {} to {} is empty: --end must be greater than --start",
                                     sel.range->first, sel.range->end));
    }
    if (diskSectors == 0) throw UserError("the source " + out.source.backingPath + " holds no whole sector");

    const search::ScanRequest request = search::ScanRequest::from(sel, ctx.app.reader);
    out.target = request.target;
    out.target.devicePath = out.source.devicePath;
    if (request.refusal == search::ScanRefusal::UnreadableFirstSector)
        throw UserError(fmt::format("cannot read sector {} of {}", out.target.firstSector, out.source.backingPath));
    if (request.refusal == search::ScanRefusal::NoFileSystem)
        throw UserError(
            fmt::format("no FAT16, FAT32, exFAT or NTFS boot sector at sector {} of {}; select the partition "
                        "with -p N or --start/--end, or name the file system with --fs (with --search-partitions, "
                        "--fs NTFS scans the partition the search finds)",
                        out.target.firstSector, out.source.backingPath));
    if (opts.fileSystem) {
        out.fileSystemText = *opts.fileSystem;
    } else if (listed) {
        out.fileSystemText = listed->fileSystem;
    } else {
        out.fileSystemText = std::string(fileSystemName(out.target.fileSystem));
        out.fileSystemFromBootSector = true;
    }
    return out;
}

std::string fileSystemText(const CliScanTarget& cli) {
    if (cli.target.fileSystem == FileSystemKind::Unknown) return cli.fileSystemText;
    return std::string(fileSystemName(cli.target.fileSystem));
}

nlohmann::ordered_json scanTargetJson(const fs::ScanTarget& t) {
    return nlohmann::ordered_json{
        {"diskNumber", t.diskNumber},
        {"partitionNumber", t.partitionNumber},
        {"fileSystem", fileSystemName(t.fileSystem)},
        {"searchMode", searchModeName(t.searchMode)},
        {"firstSector", t.firstSector},
        {"endSector", t.endSector},
        {"byteLimit", t.byteLimit},
        {"partitionStart", t.partitionStart},
        {"partitionEnd", t.partitionEnd},
        {"selectionKind", selectionKindName(t.selectionKind)},
        {"originalFileSystem", fileSystemName(t.originalFileSystem)},
    };
}

nlohmann::ordered_json partitionParamsJson(const fs::PartitionParams& p) {
    return nlohmann::ordered_json{
        {"SPF", p.SPF},
        {"SPC", p.SPC},
        {"RootSectors", p.RootSectors},
        {"RootStart", p.RootStart},
        {"ReserveSectors", p.ReserveSectors},
        {"Cluster0Start", p.Cluster0Start},
        {"firstFAT", p.firstFAT},
        {"secondFAT", p.secondFAT},
        {"mftStart", p.mftStart},
        {"mftMirrStart", p.mftMirrStart},
        {"mftSize", p.mftSize},
        {"indxSize", p.indxSize},
        {"partitionByteOffset", p.partitionByteOffset},
        {"fatByteOffset", p.fatByteOffset},
        {"heapClusterOffset", p.heapClusterOffset},
    };
}

namespace {
std::string jsonLines(const nlohmann::ordered_json& object) {
    std::string out;
    for (const auto& [key, value] : object.items())
        out += fmt::format("  {}: {}\n", key, value.is_string() ? value.get<std::string>() : value.dump());
    return out;
}
}  // namespace

std::string scanTargetText(const fs::ScanTarget& target) { return jsonLines(scanTargetJson(target)); }
std::string partitionParamsText(const fs::PartitionParams& params) { return jsonLines(partitionParamsJson(params)); }

}  // namespace salvage::cli
