#pragma once
// What every salvage-cli command shares: the program's state, the global
// options and the way a SOURCE names a disk.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "cli/exit_status.h"
#include "common/error.h"

namespace salvage::cli {

// An operation that cannot be done: one line on stderr, exit status 1.
class UserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An operation done only in part: some file came out short, damaged or not
// at all, and what was done is kept. One line on stderr, exit status 3.
class PartialResult : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An operation stopped by Ctrl+C, what was done kept. One line, exit status 4.
class StoppedResult : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct GlobalOptions {
    std::vector<std::string> images;
    bool allDisks = false;
    bool quiet = false;
    bool verbose = false;
    std::uint32_t sectorSize = 0;  // --sector-size: 512 or 4096; 0 leaves each source its own
};

// A SOURCE and the selection inside it, as the commands take them.
struct SourceOptions {
    std::string source;
    std::optional<std::uint32_t> partition;  // -p N, from 1
    std::optional<std::uint64_t> start;      // --start S
    std::optional<std::uint64_t> end;        // --end E (one past the last sector)
    std::optional<std::string> volume;       // --volume ID
    std::optional<std::string> volumeScan;   // --volume-scan logical|physical
    std::optional<std::string> fileSystem;   // --fs NAME
    bool deep = false;                       // --deep: a Deep Search instead of a Basic Search
    // --carve-unclaimed: the Deep Search also carves the clusters no
    // found file, folder or structure claims.
    bool carveUnclaimed = false;
    // --search-partitions MODE: the partition search runs on the disk
    // first, so that -p N can name a partition it found.
    std::optional<std::string> searchPartitions;
    // --map MAPFILE: the imaging map of an image SOURCE, whose bad areas are
    // then unreadable; without it IMAGE.map or IMAGE.mapfile when present.
    std::optional<std::string> map;
    bool findMap = true;  // false where the source's own map means nothing (imaging it)
    // --system-files: the file system's own files (NTFS "$MFT", "$Extend",
    // ...) are listed and saved with the others.
    bool systemFiles = false;
};

struct ResolvedSource {
    int diskNumber = -1;
    std::string devicePath;  // "\\.\PhysicalDriveN"
    std::string backingPath;
    std::uint64_t totalSectors = 0;
};

class CliContext {
public:
    CliContext();

    app::AppContext app;
    GlobalOptions global;

    // Applies the global options (attaches the --image files, sets the disk
    // profile). Idempotent; every command calls it before its work.
    void prepare();

    // SOURCE := IMAGE-FILE | BLOCK-DEVICE | disk:N. An imaging map (`map`,
    // else one found beside an image when `findMap`) makes its bad areas
    // unreadable for every read of the source.
    ResolvedSource resolveSource(const std::string& source, const std::optional<std::string>& map = std::nullopt,
                                 bool findMap = true);
    ResolvedSource resolveSource(const SourceOptions& opts) { return resolveSource(opts.source, opts.map, opts.findMap); }

private:
    void applyMap(const std::string& source, const std::string& imagePath, const std::optional<std::string>& map,
                  bool findMap);
    bool prepared_ = false;
};

// "cannot open /dev/sdb: No such device": a block device that could not be
// opened for reading; when permission was denied, the same line goes on to
// say what gives access to it.
std::string cannotOpenDevice(const std::string& path, const Error& error);

// Refuses a number given with a minus sign ("-5 is negative"), which the
// unsigned options would otherwise wrap to a huge one.
inline const CLI::Validator kNotNegative(
    [](std::string& value) {
        const auto first = value.find_first_not_of(" \t");
        return first != std::string::npos && value[first] == '-' ? value + " is negative" : std::string();
    },
    "", "not negative");

// Adds SOURCE (positional) and, with `selection`, -p/--start/--end/--volume
// (with --volume-scan)/--fs.
// --sector-size 512|4096 on `app` and every command below it, all writing
// `bytes`.
void addSectorSizeOption(CLI::App* app, std::uint32_t& bytes);

void addSourceOptions(CLI::App* cmd, SourceOptions& opts, bool selection, bool sourceRequired = true);
// --deep (and --carve-unclaimed), for the commands that scan before they list or save.
void addDeepOption(CLI::App* cmd, SourceOptions& opts);
void addCarveUnclaimedOption(CLI::App* cmd, SourceOptions& opts);
void addSystemFilesOption(CLI::App* cmd, SourceOptions& opts);

// Commands register themselves from their own files.
using CommandSetup = std::function<void(CLI::App& app, CliContext& ctx)>;
std::vector<CommandSetup>& commandRegistry();
struct RegisterCommand {
    explicit RegisterCommand(CommandSetup setup) { commandRegistry().push_back(std::move(setup)); }
};

}  // namespace salvage::cli
