#include "cli/scan_target_cli.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "cli/drive_listing_cli.h"
#include "storage/boot_recognition.h"

namespace salvage::cli {

namespace {

std::string recogniseFileSystem(CliContext& ctx, const CliScanTarget& out) {
    std::array<std::uint8_t, 512> sector{};
    const std::uint64_t at = out.target.firstSector;
    if (!ctx.app.reader.readSectors(1, out.source.devicePath, at, sector.data(), false))
        throw UserError(fmt::format("cannot read sector {} of {}", at, out.source.backingPath));
    const auto kind = storage::recognizeBootSignature(sector);
    if (!storage::isFileSystem(kind))
        throw UserError(
            fmt::format("no FAT16, FAT32, exFAT or NTFS boot sector at sector {} of {}; select the partition "
                        "with --start/--end or name the file system with --fs",
                        at, out.source.backingPath));
    return std::string(storage::bootKindName(kind));
}

}  // namespace

CliScanTarget makeScanTarget(CliContext& ctx, const SourceOptions& opts, const std::string& searchMode) {
    if (opts.volume) throw UserError("--volume is not available yet: select the partition with --start and --end");

    CliScanTarget out;
    out.source = ctx.resolveSource(opts.source);
    const std::uint64_t diskSectors = out.source.totalSectors;
    fs::ScanTarget& t = out.target;
    t.diskNumber = static_cast<std::uint16_t>(out.source.diskNumber);
    t.partitionNumber = 0;
    t.searchMode = searchMode;
    t.devicePath = out.source.devicePath;
    t.selectionKind = "Hard Disk";

    std::uint64_t first = 0;
    std::uint64_t end = diskSectors;
    std::optional<ListedPartitionChoice> listed;
    if (opts.partition) {
        // -p N: the N-th partition the drive tree lists under the disk.
        listed = listedPartition(ctx, out.source.diskNumber, *opts.partition);
        first = listed->entry.startSector;
        end = std::min(listed->entry.endSector, diskSectors);
        t.partitionNumber = listed->numberFromOne;
        t.selectionKind = "part";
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
    t.byteLimit = std::max(t.partitionEnd, diskSectors) * 512;

    if (opts.fileSystem) {
        t.fileSystem = *opts.fileSystem;
    } else if (listed) {
        t.fileSystem = listed->fileSystem;
    } else {
        t.fileSystem = recogniseFileSystem(ctx, out);
        out.fileSystemFromBootSector = true;
    }
    t.originalFileSystem = t.fileSystem;
    return out;
}

nlohmann::ordered_json scanTargetJson(const fs::ScanTarget& t) {
    return nlohmann::ordered_json{
        {"diskNumber", t.diskNumber},
        {"partitionNumber", t.partitionNumber},
        {"fileSystem", t.fileSystem},
        {"searchMode", t.searchMode},
        {"firstSector", t.firstSector},
        {"endSector", t.endSector},
        {"byteLimit", t.byteLimit},
        {"partitionStart", t.partitionStart},
        {"partitionEnd", t.partitionEnd},
        {"selectionKind", t.selectionKind},
        {"originalFileSystem", t.originalFileSystem},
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
