#include "cli/cli_context.h"

#include <charconv>
#include <cstring>
#include <filesystem>

#include "common/bytes.h"
#include "imaging/map_unreadable.h"
#include "imaging/mapfile_format.h"
#include "platform/block_file.h"
#include "platform/image_file.h"
#include "storage/sector_reader.h"

namespace salvage::cli {

std::vector<CommandSetup>& commandRegistry() {
    static std::vector<CommandSetup> registry;
    return registry;
}

CliContext::CliContext() = default;

void CliContext::prepare() {
    if (prepared_) return;
    prepared_ = true;
    app.profile.allDisksProfile = global.allDisks;
    app.registry->setSectorSize(global.sectorSize);
    for (const auto& image : global.images) {
        Error error;
        if (app.registry->attachImage(image, &error) < 0) throw UserError(error.detail);
    }
}

std::string cannotOpenDevice(const std::string& path, const Error& error) {
    std::string line = "cannot open " + path + ": " + error.detail;
    if (error.permissionDenied())
        line += " - to read " + path +
                ", run salvage-cli as root, add your user to the disk group (sudo adduser $USER disk, then log in "
                "again), or use the desktop program salvage, which asks for permission";
    return line;
}

void CliContext::applyMap(const std::string& source, const std::string& imagePath,
                          const std::optional<std::string>& map, bool findMap) {
    std::string path;
    if (map) {
        path = *map;
    } else if (findMap) {
        std::error_code ec;
        for (const char* suffix : {".map", ".mapfile"})
            if (std::filesystem::is_regular_file(imagePath + suffix, ec)) {
                path = imagePath + suffix;
                break;
            }
    }
    if (path.empty()) return;
    std::string text;
    int code = 0;
    if (!platform::readSmallFile(path, text, code))
        throw UserError("cannot read the map " + path + ": " + std::strerror(code));
    const imaging::MapfileParse parsed = imaging::parseMapfile(text);
    if (!parsed.map) throw UserError("cannot use the map " + path + ": " + parsed.error);
    Error error;
    auto file = platform::BlockFile::open(imagePath, &error);
    if (file && parsed.map->size() > file->size())
        throw UserError("the map " + path + " covers " + std::to_string(parsed.map->size()) + " bytes but " + source +
                        " has " + std::to_string(file->size()) + ": it belongs to another image");
    imaging::RescueMap whole = *parsed.map;
    // A map that ends early leaves the rest untried: no data of the source there either.
    if (file) whole.extendTo(file->size());
    app.reader.setKnownUnreadable(imagePath, imaging::unreadableRanges(whole));
}

ResolvedSource CliContext::resolveSource(const std::string& source, const std::optional<std::string>& map,
                                         bool findMap) {
    prepare();
    int number = -1;
    if (source.rfind("disk:", 0) == 0) {
        std::string_view digits(source);
        digits.remove_prefix(5);
        auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (ec != std::errc() || ptr != digits.data() + digits.size() || digits.empty())
            throw UserError("invalid source " + source + ": expected disk:N with a disk number");
        if (!app.registry->disk(number))
            throw UserError("there is no disk " + std::to_string(number) + " (see 'salvage-cli drives')");
    } else if (auto known = app.registry->findByPath(source)) {
        number = known->number;
    } else {
        std::error_code ec;
        bool exists = std::filesystem::exists(source, ec);
        Error error;
        number = app.registry->attachImage(source, &error);
        if (number < 0) {
            if (!exists && source.rfind("/dev/", 0) == 0)
                throw UserError("cannot open " + source + ": No such file or directory");
            throw UserError(error.detail);
        }
    }
    auto disk = app.registry->disk(number);
    ResolvedSource out;
    out.diskNumber = number;
    out.devicePath = storage::physicalDrivePath(number);
    out.backingPath = disk->backingPath;
    Error error;
    auto file = platform::BlockFile::open(disk->backingPath, &error);
    if (!file) {
        if (disk->isImage) throw UserError("cannot open disk image " + disk->backingPath + ": " + error.detail);
        throw UserError(cannotOpenDevice(disk->backingPath, error));
    }
    out.totalSectors = file->size() / kSectorSize;
    applyMap(source, disk->backingPath, map, findMap && disk->isImage);
    return out;
}

void addSectorSizeOption(CLI::App* app, std::uint32_t& bytes) {
    app->add_option("--sector-size", bytes,
                    "read every source in sectors of this many bytes (512 or 4096) instead of the size the "
                    "device reports or, for an image file, the one its partition table or boot sector shows")
        ->check(CLI::IsMember({512, 4096}));
    for (CLI::App* sub : app->get_subcommands({})) addSectorSizeOption(sub, bytes);
}

void addSourceOptions(CLI::App* cmd, SourceOptions& opts, bool selection, bool sourceRequired) {
    auto* src = cmd->add_option("SOURCE", opts.source, "disk image file, block device or disk:N");
    if (sourceRequired) src->required();
    cmd->add_option("--map", opts.map,
                    "the imaging map of an image SOURCE (found as IMAGE.map or IMAGE.mapfile when present): its bad "
                    "areas are read as unreadable");
    if (!selection) return;
    auto* partition =
        cmd->add_option("-p,--partition", opts.partition, "the N-th partition listed under the disk (from 1)")
            ->check(CLI::Range(1u, 0xFFFFFFFFu));
    auto* start = cmd->add_option("--start", opts.start, "first sector of a range (within the disk)")
                      ->check(kNotNegative);
    auto* end = cmd->add_option("--end", opts.end, "sector one past the end of the range (at most the disk's size)")
                    ->check(kNotNegative);
    auto* volume = cmd->add_option("--volume", opts.volume,
                                   "a logical drive by its id as 'drives' lists it (\"sdb1\"); SOURCE is its disk")
                       ->excludes(partition)
                       ->excludes(start)
                       ->excludes(end);
    cmd->add_option("--volume-scan", opts.volumeScan,
                    "read the logical drive through its own device (logical) or its area on its disk (physical); "
                    "default physical, a volume of a dynamic disk needs the choice")
        ->check(CLI::IsMember({"logical", "physical"}))
        ->needs(volume);
    cmd->add_option("--fs", opts.fileSystem, "file system: FAT16, FAT32, exFAT or NTFS")
        ->check(CLI::IsMember({"FAT16", "FAT32", "exFAT", "NTFS"}));
    cmd->add_option("--search-partitions", opts.searchPartitions,
                    "search the disk for lost partitions first (standard, advanced or cylinder), so that -p N can "
                    "name one found (numbered as 'partitions' shows them); without -p, a scan of a whole disk "
                    "without partitions or NTFS boot sector goes on with the partition the search finds")
        ->check(CLI::IsMember({"standard", "advanced", "cylinder"}))
        ->excludes(volume);
}

void addDeepOption(CLI::App* cmd, SourceOptions& opts) {
    cmd->add_flag("--deep", opts.deep, "run a Deep Search (with --fs) instead of a Basic Search");
    addCarveUnclaimedOption(cmd, opts);
}

void addSystemFilesOption(CLI::App* cmd, SourceOptions& opts) {
    cmd->add_flag("--system-files", opts.systemFiles,
                  "also the file system's own files (NTFS: $MFT, $LogFile, ..., $Extend), left out by default");
}

void addCarveUnclaimedOption(CLI::App* cmd, SourceOptions& opts) {
    cmd->add_flag("--carve-unclaimed", opts.carveUnclaimed,
                  "Deep Search: also carve the clusters no file or folder found claims, into \"Files found by "
                  "their signatures\"");
}

}  // namespace salvage::cli
