#include "cli/scan_target_cli.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "cli/drive_listing_cli.h"
#include "common/bytes.h"
#include "common/file_system_kind.h"
#include "platform/block_file.h"
#include "platform/volume_probe.h"
#include "search/basic/basic_selection.h"
#include "storage/boot_recognition.h"

namespace salvage::cli {

namespace {

std::string recogniseFileSystem(CliContext& ctx, const CliScanTarget& out) {
    std::array<std::uint8_t, kSectorSize> sector{};
    const std::uint64_t at = out.target.firstSector;
    if (!ctx.app.reader.readSectors(1, out.source.devicePath, at, sector.data(), false))
        throw UserError(fmt::format("cannot read sector {} of {}", at, out.source.backingPath));
    const std::string_view fileSystem = storage::fileSystemOfFirstSector(sector);
    if (fileSystem.empty())
        throw UserError(
            fmt::format("no FAT16, FAT32, exFAT or NTFS boot sector at sector {} of {}; select the partition "
                        "with -p N or --start/--end, or name the file system with --fs (with --search-partitions, "
                        "--fs NTFS scans the partition the search finds)",
                        at, out.source.backingPath));
    return std::string(fileSystem);
}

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
    const bool physical = readsOnItsDisk(opts, *volume);
    const std::string volumePath = platform::volumeDevicePath(*ctx.app.registry, id);
    const search::BasicSelection sel = search::logicalSelection(*volume, physical, out.source.totalSectors, volumePath);
    if (!physical) {
        // Read through the volume's own device, from its sector 0.
        Error error;
        if (!platform::BlockFile::open(volumePath, &error)) throw UserError(cannotOpenDevice(volumePath, error));
        out.source.devicePath = volumePath;
        out.source.backingPath = volumePath;
        out.source.totalSectors = sel.diskSectors;
    }

    fs::ScanTarget& t = out.target;
    t.diskNumber = sel.diskNumber;
    t.partitionNumber = sel.partitionNumber;
    t.searchMode = searchMode;
    t.devicePath = sel.devicePath;
    t.selectionKind = sel.selectionKind;
    t.partitionStart = sel.partitionStart;
    t.partitionEnd = sel.partitionEnd;
    t.firstSector = sel.partitionStart;
    t.endSector = sel.partitionEnd;
    if (t.endSector <= t.firstSector)
        throw UserError(fmt::format("logical drive {} ({} to {}) lies beyond the {} sectors of {}", id,
                                    volume->volumeStart, volume->volumeEnd, out.source.totalSectors,
                                    out.source.backingPath));
    // A logical drive is read up to its own end, whichever way it is read.
    t.byteLimit = t.partitionEnd * kSectorSize;
    out.fileSystemText = opts.fileSystem.value_or(volume->fileSystemText);
    if (!isSearchableName(out.fileSystemText))
        throw UserError(
            fmt::format("logical drive {} holds {}, not FAT16, FAT32, exFAT or NTFS; name the file "
                        "system with --fs to read it as one",
                        id, out.fileSystemText));
    t.fileSystem = fileSystemKind(out.fileSystemText);
    t.originalFileSystem = t.fileSystem;
    return out;
}

}  // namespace

CliScanTarget makeScanTarget(CliContext& ctx, const SourceOptions& opts, SearchMode searchMode) {
    if (opts.volume) return volumeScanTarget(ctx, opts, searchMode);

    CliScanTarget out;
    out.source = ctx.resolveSource(opts);
    const std::uint64_t diskSectors = out.source.totalSectors;
    fs::ScanTarget& t = out.target;
    t.diskNumber = static_cast<std::uint16_t>(out.source.diskNumber);
    t.partitionNumber = 0;
    t.searchMode = searchMode;
    t.devicePath = out.source.devicePath;
    t.selectionKind = SelectionKind::HardDisk;

    if (opts.searchPartitions && !opts.partition) {
        // The whole disk: the scan searches it when it finds no boot sector.
        if (opts.start || opts.end)
            throw UserError(
                "--search-partitions searches the whole disk: leave out --start/--end, or choose a "
                "partition with -p N (run 'salvage-cli partitions " +
                opts.source + " --mode " + *opts.searchPartitions + "' to see the numbers)");
        out.automaticSearch = automaticSearchFor(ctx, out.source.diskNumber, *opts.searchPartitions);
    }
    std::uint64_t first = 0;
    std::uint64_t end = diskSectors;
    std::optional<ListedPartitionChoice> listed;
    if (opts.partition) {
        // -p N: the N-th partition the drive tree lists under the disk.
        listed = listedPartition(ctx, out.source.diskNumber, *opts.partition, opts.searchPartitions);
        first = listed->entry.startSector;
        end = std::min(listed->entry.endSector, diskSectors);
        t.partitionNumber = listed->numberFromOne;
        t.selectionKind = SelectionKind::Partition;
        if (end <= first)
            throw UserError(fmt::format("partition {} ({} to {}) lies beyond the disk's {} sectors", *opts.partition,
                                        listed->entry.startSector, listed->entry.endSector, diskSectors));
    }
    if (opts.start || opts.end) {
        first = opts.start.value_or(0);
        end = std::min(opts.end.value_or(diskSectors), diskSectors);  // never beyond the disk
        if (end <= first)
            throw UserError(
                fmt::format("the range {} to {} is empty: --end must be greater than --start and "
                            "within the disk's {} sectors",
                            first, end, diskSectors));
    }
    if (diskSectors == 0) throw UserError("the source " + out.source.backingPath + " holds no whole sector");
    // A range is taken as the partition itself: the exFAT boot sector is read
    // at partitionStart, so it must be the range's first sector.
    t.firstSector = first;
    t.endSector = end;
    t.partitionStart = listed ? listed->entry.startSector : first;
    t.partitionEnd = listed ? listed->entry.endSector : end;
    t.byteLimit = std::max(t.partitionEnd, diskSectors) * kSectorSize;

    if (opts.fileSystem) {
        out.fileSystemText = *opts.fileSystem;
    } else if (listed) {
        out.fileSystemText = listed->fileSystem;
    } else {
        out.fileSystemText = recogniseFileSystem(ctx, out);
        out.fileSystemFromBootSector = true;
    }
    t.fileSystem = fileSystemKind(out.fileSystemText);
    t.originalFileSystem = t.fileSystem;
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
