// carve SOURCE [selection] --mode photo|video|signature|raw --dest DIR
// [--thorough] [--types jpg,png,...] [--no-trim] [--name-by date]
// [--fold-duplicates] [--json]: finds files by their header signatures in
// the selected sectors and writes them into the pass folders under DIR
// (General/, and Omitted/ for the thorough pass), or by the date they were
// taken into DIR/YYYY/YYYY-MM/; then DIR/report.html.

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "app/startup.h"
#include "cli/drive_listing_cli.h"
#include "cli/progress_line.h"
#include "common/bytes.h"
#include "formats/file_check.h"
#include "fs/cluster_size.h"
#include "save/destination_check.h"
#include "search/signature/carve_pass.h"
#include "search/signature/carve_report.h"
#include "search/signature/carve_spool.h"
#include "search/signature/definitions/checked_definitions.h"
#include "search/signature/definitions/extension_list.h"
#include "search/signature/definitions/photo_definitions.h"

namespace salvage::cli {
namespace {

using Json = nlohmann::ordered_json;
namespace sig = search::signature;

// Carves files out of a range of sectors: the options are settled into a range, one definition
// list per pass and a checked destination, all before the first pass starts. A general pass and an
// optional thorough pass then share one request, one set of counters and one duplicate index, and
// hand each file to a hook that feeds the report and a spooled listing. Results are printed only
// after the passes, when the totals are known, and the exceptions that mark a failed, partial or
// stopped run come after them, except for a device that could not be opened.
struct CarveOptions {
    SourceOptions source;
    std::string mode;
    std::string destination;
    bool thorough = false;
    std::vector<std::string> types;
    bool noTrim = false;
    bool noReassembly = false;
    std::string nameBy;
    bool foldDuplicates = false;
    bool json = false;
};

// Half-open: first is read, end is not. carveRange returns only ranges with first below end, so
// end - first is the number of sectors to read and never wraps.
struct SectorRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

// The sectors a carve reads: a listed (or found) partition, a logical
// drive's area on its disk, --start/--end, or the whole disk. No file system
// is needed.
SectorRange carveRange(CliContext& ctx, const CarveOptions& opts, const ResolvedSource& source) {
    const std::uint64_t diskSectors = source.totalSectors;
    SectorRange r{0, diskSectors};
    if (opts.source.partition) {
        const auto listed =
            listedPartition(ctx, source.diskNumber, *opts.source.partition, opts.source.searchPartitions);
        // The end is cut to the disk's size, as a partition table can claim more sectors than the
        // disk has: an entry from 2048 to 5000 on a disk of 4000 sectors gives 2048 to 4000.
        r = {listed.entry.startSector, std::min(listed.entry.endSector, diskSectors)};
    } else if (opts.source.volume) {
        const auto volume = listedLogicalDrive(ctx, *opts.source.volume);
        if (volume->diskNumber != source.diskNumber)
            throw UserError(fmt::format("logical drive {} lies on disk {}, not on {}: give that disk as SOURCE",
                                        *opts.source.volume, volume->diskNumber, opts.source.source));
        r = {volume->volumeStart, std::min<std::uint64_t>(volume->volumeEnd, diskSectors)};
    } else if (opts.source.searchPartitions) {
        throw UserError("--search-partitions serves -p N: add the number of the partition to carve");
    }
    if (opts.source.start || opts.source.end) {
        // Each bound given replaces only its own side, and neither is held inside the partition or
        // volume: with a partition of 2048 to 10000, --start 4096 gives 4096 to 10000, and --end
        // 20000 reads on past the partition if the disk is that long.
        r.first = opts.source.start.value_or(r.first);
        r.end = std::min(opts.source.end.value_or(r.end), diskSectors);
    }
    // A start at or past the disk's end lands here too, since only the end is clamped: on 1000
    // sectors, --start 1000 gives 1000 to 1000.
    if (r.end <= r.first)
        throw UserError(
            fmt::format("the range {} to {} is empty: --end must be greater than --start and within the "
                        "disk's {} sectors",
                        r.first, r.end, diskSectors));
    return r;
}

// The cluster size of the file system the range holds: the boot sector at
// its start, or on a whole disk the one its partition table points at first.
// 0 when none is found; the carving then tries 4 KiB and 512-byte pieces.
std::uint32_t fragmentBytesOf(CliContext& ctx, const ResolvedSource& source, const SectorRange& range) {
    const storage::DevicePtr device = ctx.app.reader.openDevice(source.devicePath);
    if (!device) return 0;
    std::vector<std::uint8_t> sector(kSectorSize);
    const auto clusterAt = [&](std::uint64_t at) -> std::uint32_t {
        if (at >= range.end || !device->readSectors(at, 1, sector.data()).ok()) return 0;
        return fs::bootSectorClusterBytes(sector);
    };
    if (const std::uint32_t bytes = clusterAt(range.first)) return bytes;
    // Only a range starting at sector 0 can hold the partition table; any other start without a
    // boot sector gives up here.
    if (range.first != 0) return 0;
    // The MBR's four entries: type at 4, first sector at 8.
    if (!device->readSectors(0, 1, sector.data()).ok() || sector[510] != 0x55 || sector[511] != 0xAA) return 0;
    // clusterAt reads into the same buffer, so the table is kept in a copy; otherwise the second
    // entry would be parsed from the first partition's boot sector.
    const std::vector<std::uint8_t> mbr = sector;
    for (std::size_t i = 0; i < 4; ++i) {
        // The table begins at byte 446 with 16 bytes an entry, so the entries start at 446, 462,
        // 478 and 494 and end at 510, where the 0x55 0xAA signature stands. A type of 0 marks an
        // unused entry.
        const std::size_t entry = 446 + 16 * i;
        if (mbr[entry + 4] == 0) continue;
        if (const std::uint32_t bytes = clusterAt(read32(mbr, entry + 8).value_or(0))) return bytes;
    }
    return 0;
}

// The definition files of a mode: photo, video, then signature and raw.
std::pair<std::string, std::string> definitionFilesOf(const CliContext& ctx, const std::string& mode) {
    // Definition files come in pairs, general then thorough: photo takes names 0 and 1, video 2
    // and 3, and signature and raw share 4 and 5.
    const std::size_t family = mode == "photo" ? 0 : mode == "video" ? 1 : 2;
    const auto& names = ctx.app.profile.definitionFiles;
    return {app::definitionFilePath(ctx.app.definitionFolder, names[family * 2]),
            app::definitionFilePath(ctx.app.definitionFolder, names[family * 2 + 1])};
}

// A file that does not open ends the command, while single refused definitions are only named on
// standard error and the rest are used. Standard output stays free for the JSON document.
void warnRefusals(const sig::DefinitionLoad& load) {
    if (!load.opened) throw UserError(load.failure);
    for (const std::string& refusal : load.refusals)
        std::cerr << "salvage-cli: definition left out: " << refusal << "\n";
}

// Builds the keys with extensionKey, as loadPassLists does for photo records, so that both sides
// compare equal. Repeated types collapse into one, and no types give an empty set, which
// loadPassLists reads as no filter.
std::set<std::string> typeSet(const std::vector<std::string>& types) {
    std::set<std::string> out;
    for (const std::string& t : types) out.insert(sig::extensionKey("." + t));
    return out;
}

// The definitions of each pass: the Photo files as a whole, or, for the
// other modes, the records of the ticked extensions.
struct PassLists {
    sig::DefinitionList general;
    sig::DefinitionList thorough;
};

PassLists loadPassLists(const CliContext& ctx, const CarveOptions& opts) {
    const auto [generalPath, thoroughPath] = definitionFilesOf(ctx, opts.mode);
    const std::set<std::string> wanted = typeSet(opts.types);
    PassLists lists;
    // Every extension the loaded definitions offer, noted whether or not the filter keeps it, so
    // that an unknown type can be told from one that is merely unticked and the error can list the
    // choices.
    std::set<std::string> known;
    if (opts.mode == "photo") {
        sig::SignatureDefinitions photo;
        warnRefusals(sig::loadPhotoDefinitions(generalPath, sig::PhotoPass::General, photo));
        warnRefusals(sig::loadPhotoDefinitions(thoroughPath, sig::PhotoPass::Advance, photo));
        const auto keep = [&](const sig::DefinitionList& from, sig::DefinitionList& into) {
            for (const sig::FileType1& r : from.records) {
                const std::string key = sig::extensionKey(r.extension);
                known.insert(key);
                if (wanted.empty() || wanted.contains(key)) into.add(r);
            }
        };
        keep(photo.photoGeneral, lists.general);
        keep(photo.photoThorough, lists.thorough);
    } else {
        sig::ExtensionList extensions = sig::fillExtensionList(generalPath, thoroughPath);
        warnRefusals(extensions.load);
        for (sig::ExtensionRow& row : extensions.rows) {
            known.insert(row.extension);
            row.checked = wanted.empty() || wanted.contains(row.extension);
        }
        // With no --types every row is checked, so none checked means the files gave no rows. When
        // --types matched nothing, the loop at the end gives the more exact message.
        if (std::none_of(extensions.rows.begin(), extensions.rows.end(),
                         [](const sig::ExtensionRow& r) { return r.checked; }) &&
            wanted.empty())
            throw UserError("the definition files list no file type to carve");
        warnRefusals(sig::loadCheckedDefinitions(generalPath, extensions.rows, lists.general));
        if (opts.thorough) warnRefusals(sig::loadCheckedDefinitions(thoroughPath, extensions.rows, lists.thorough));
    }
    // One unknown type stops the carve even beside valid ones. The first in sorted order is named,
    // along with all the known ones.
    for (const std::string& t : wanted)
        if (!known.contains(t)) {
            std::string all;
            for (const std::string& k : known) all += (all.empty() ? "" : ", ") + k;
            throw UserError(
                fmt::format("--types: no {} definitions for {}; the {} mode carves {}", opts.mode, t, opts.mode, all));
        }
    return lists;
}

// The per-file part of the output, spooled as the files come: the JSON
// arrays' items (indented as in the whole document), or the text lines (the
// files cut where their format did not end them, the duplicates).
class CarveListing {
public:
    explicit CarveListing(bool json) : json_(json) {}

    // JSON lists every file; text keeps only those not ended by their format. The count goes up
    // for both, but only the JSON side uses it, for commas and the empty array.
    void addFile(const sig::CarvedFile& f, const Json& row) {
        if (json_) {
            item(files_, fileCount_, row);
        } else if (f.end != sig::CarveEnd::Format) {
            files_.append(fmt::format("cut at the {}: {} ({} bytes, {})\n", sig::carveEndName(f.end), f.path, f.size,
                                      formats::fileCheckName(f.check)));
        }
        ++fileCount_;
    }

    void addFolded(const sig::CarvedFile& f) {
        if (json_)
            item(folded_, foldedCount_, Json{{"name", f.name},
                                             {"type", f.extension},
                                             {"startSector", f.startSector},
                                             {"size", f.size},
                                             {"equals", f.duplicateOf}});
        else
            folded_.append(fmt::format("  {} equals {}\n", f.name, f.duplicateOf));
        ++foldedCount_;
    }

    void emitFiles(const std::function<void(std::string_view)>& sink) { emit(files_, fileCount_, sink); }
    void emitFolded(const std::function<void(std::string_view)>& sink) { emit(folded_, foldedCount_, sink); }

private:
    // An item of an array that is a member of the document's object.
    static void item(sig::CarveSpool& spool, std::uint64_t before, const Json& value) {
        // Names can hold bytes that are not valid UTF-8, for which dump would throw by default;
        // replace writes the replacement character instead.
        std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
        // The separator goes before each item, so an item can be spooled without knowing whether
        // another follows. Items sit two levels deep, hence four spaces: a key that dump indents
        // by 2 ends up at 6.
        std::string indented = before == 0 ? "\n    " : ",\n    ";
        indented.reserve(text.size() + 64);
        for (const char c : text) {
            indented.push_back(c);
            if (c == '\n') indented += "    ";
        }
        spool.append(indented);
    }

    void emit(sig::CarveSpool& spool, std::uint64_t count, const std::function<void(std::string_view)>& sink) {
        if (json_ && count == 0) {
            sink("[]");
            return;
        }
        if (json_) sink("[");
        spool.replay(sink);
        if (json_) sink("\n  ]");
    }

    bool json_;
    sig::CarveSpool files_;
    sig::CarveSpool folded_;
    std::uint64_t fileCount_ = 0;
    std::uint64_t foldedCount_ = 0;
};

void runCarve(CliContext& ctx, const CarveOptions& opts) {
    ctx.prepare();
    const ResolvedSource source = ctx.resolveSource(opts.source);
    const SectorRange range = carveRange(ctx, opts, source);
    const PassLists lists = loadPassLists(ctx, opts);

    // Nothing may be written to the device being read.
    const std::string destination = std::filesystem::absolute(opts.destination).lexically_normal().string();
    // The absolute path is compared with the source's backing path, so a relative --dest is judged
    // from the current folder. Writing to the source could overwrite the very sectors still to be
    // carved.
    if (const auto onSource = save::destinationOnSource(destination, source.backingPath))
        throw UserError(fmt::format("cannot carve into {}: {}", opts.destination, *onSource));
    if (const auto problem = save::checkDestination(destination))
        throw UserError(fmt::format("cannot carve into {}: {}", opts.destination, *problem));

    sig::CarveRequest request;
    request.devicePath = source.devicePath;
    request.startSector = range.first;
    request.endSector = range.end;
    request.outputRoot = destination;
    // Video, signature and raw all carve as Multi. Video differs by its definition files, while
    // signature and raw take the same path throughout this command.
    request.family = opts.mode == "photo" ? sig::CarveFamily::Photo : sig::CarveFamily::Multi;
    request.trim = !opts.noTrim;
    request.reassemble = !opts.noReassembly;
    // The cluster size is looked up only when both trimming and reassembly are on; with either
    // switched off the device is not opened for it and the field keeps its default.
    if (request.reassemble && request.trim) request.fragmentBytes = fragmentBytesOf(ctx, source, range);
    request.nameByDate = opts.nameBy == "date";
    // One index serves both passes, so a file from the thorough pass that equals one from the
    // general pass is folded too. The request holds only a pointer, so the index must live until
    // the last pass is over.
    sig::DuplicateIndex duplicates;
    if (opts.foldDuplicates) request.duplicates = &duplicates;

    sig::TypeList types;
    sig::CarveCounters counters;
    ScanProgress progress;
    std::mutex filesLock;
    // What is printed per file waits in spools until the counts before it
    // are known: memory does not grow with the files carved.
    CarveListing listing(opts.json);
    sig::CarveReportWriter report;
    std::uint64_t unreadable = 0;
    sig::CarveHooks hooks;
    hooks.carved = [&](const sig::CarvedFile& f) {
        std::lock_guard lock(filesLock);
        // Duplicates go into the report as well; only after this do they part from the other
        // files, ending up in the folded list instead of the files list.
        report.add(sig::reportEntryOf(f, destination));
        if (!f.duplicateOf.empty()) {
            listing.addFolded(f);
            return;
        }
        Json row{{"path", f.path},
                 {"type", f.extension},
                 {"startSector", f.startSector},
                 {"size", f.size},
                 {"end", std::string(sig::carveEndName(f.end))},
                 {"check", std::string(formats::fileCheckName(f.check))},
                 {"pieces", f.pieces}};
        if (request.nameByDate) row["date"] = f.taken ? Json(formats::mediaDateText(*f.taken)) : Json();
        listing.addFile(f, row);
    };
    // Without anyone to ask: read again while the device still opens.
    hooks.mediaRemoved = [&] {
        return ctx.app.reader.openDevice(source.devicePath) ? sig::MediaAction::Retry : sig::MediaAction::Cancel;
    };

    bool destinationFailed = false;
    bool deviceFailed = false;
    const auto runOne = [&](sig::CarvePassKind pass, const sig::DefinitionList& list, const char* label) {
        // A stop, a write failure or a device that did not open in the general pass keeps the
        // thorough pass from starting.
        if (progress.stopping() || destinationFailed || deviceFailed) return;
        request.pass = pass;
        ProgressLine line(label, ctx.global.quiet);
        sig::CarvePassResult result;
        runWithProgress(
            [&] { result = sig::carvePass(ctx.app.reader, request, list, types, counters, progress, hooks); },
            [&] {
                // The sector counter can still be below the range's start, and the unsigned
                // subtraction would then wrap to a huge number: for a range from 2048 and a
                // counter of 0, the line shows 0.
                const std::uint64_t cur = progress.currentSector.load();
                line.update(cur > range.first ? cur - range.first : 0, range.end - range.first, "sectors",
                            fmt::format("{} files", progress.fileCount.load()));
            },
            [&] { progress.stopRequested = true; });
        line.finish();
        destinationFailed = destinationFailed || result.destinationFailed;
        deviceFailed = deviceFailed || !result.deviceOpened;
        unreadable += result.unreadableSectors;
    };
    runOne(sig::CarvePassKind::General, lists.general, "carve");
    if (opts.thorough) runOne(sig::CarvePassKind::Thorough, lists.thorough, "carve (thorough)");

    if (deviceFailed) throw UserError("cannot open " + source.backingPath + " to read it");
    if (unreadable > 0)
        std::cerr << fmt::format("salvage-cli: {} sectors could not be read; the files holding them are damaged\n",
                                 unreadable);
    // The page to look through them, also after a carve that stopped.
    const auto reportFailure = report.write(destination);
    // The run goes on without the report so that its results are still printed; the failure is
    // raised as a partial result only at the very end.
    if (reportFailure) std::cerr << "salvage-cli: the report was not written: " << *reportFailure << "\n";
    const auto print = [](std::string_view part) { std::cout << part; };
    if (opts.json) {
        // As one JSON document would print with an indent of 2.
        std::cout << "{\n  \"general\": " << counters.general.load() << ",\n  \"thorough\": "
                  << counters.thorough.load() << ",\n  \"files\": ";
        listing.emitFiles(print);
        if (opts.foldDuplicates) {
            std::cout << ",\n  \"folded\": " << counters.folded.load() << ",\n  \"duplicates\": ";
            listing.emitFolded(print);
        }
        const Json path =
            reportFailure ? Json() : Json((std::filesystem::path(destination) / sig::kReportFileName).string());
        std::cout << ",\n  \"report\": " << path.dump();
        // Present only after a stop. The document is closed before the exceptions below are
        // thrown, so a stopped or partial run still prints complete JSON.
        if (progress.stopping()) std::cout << ",\n  \"stopped\": true";
        std::cout << "\n}\n";
    } else {
        for (const auto& row : types.rows())
            if (row.found > 0) std::cout << fmt::format("{:<6} {:>8} files\n", row.extension, row.found);
        std::cout << fmt::format("{} files carved into {} (general pass {}, thorough pass {})\n",
                                 counters.general.load() + counters.thorough.load(), destination,
                                 counters.general.load(), counters.thorough.load());
        // Files whose format did not end them: their last part may belong to
        // the next file, as the JSON's "end" says.
        listing.emitFiles(print);
        if (opts.foldDuplicates) {
            std::cout << fmt::format("{} duplicates not written again\n", counters.folded.load());
            listing.emitFolded(print);
        }
        if (!reportFailure)
            std::cout << fmt::format("report: {}\n",
                                     (std::filesystem::path(destination) / sig::kReportFileName).string());
    }
    // The order of these checks decides how the run ends, as the first that applies throws: a
    // failed destination wins over a stop, and a stop over a failed report.
    if (destinationFailed) {
        // The carving stopped at a file it could not write: the files
        // carved before it are kept, a partial result.
        const std::string line = "Unable to continue saving recovered data: the destination " + destination +
                                 " cannot be written (inaccessible or full)";
        // With at least one file counted there is something to keep, so the result is partial;
        // with none it is a plain error.
        if (counters.general.load() + counters.thorough.load() > 0) throw PartialResult(line);
        throw UserError(line);
    }
    if (progress.stopping())
        throw StoppedResult(fmt::format("carve: stopped at sector {} of {}; the {} files carved until then are kept",
                                        progress.currentSector.load(), range.end,
                                        counters.general.load() + counters.thorough.load()));
    if (reportFailure)
        throw PartialResult("the files were carved, but the report could not be written: " + *reportFailure);
}

const RegisterCommand registered([](CLI::App& app, CliContext& ctx) {
    // Held by a shared pointer: the options bind to these fields by reference, and parsing happens
    // after this lambda has returned. The callback's copy of the pointer keeps them alive until
    // then.
    auto opts = std::make_shared<CarveOptions>();
    auto* cmd = app.add_subcommand("carve", "find files by their header signatures and write them into a folder");
    addSourceOptions(cmd, opts->source, true);
    // Required and limited to four words, so the last case in definitionFilesOf means signature or
    // raw and nothing else.
    cmd->add_option("--mode", opts->mode, "photo, video, signature or raw")
        ->required()
        ->check(CLI::IsMember({"photo", "video", "signature", "raw"}));
    cmd->add_option("--dest", opts->destination, "folder to write the carved files into (the pass folders go in it)")
        ->required();
    cmd->add_flag("--thorough", opts->thorough, "run the thorough pass after the general one");
    cmd->add_option("--types", opts->types, "only these file types (by extension), e.g. jpg,png")->delimiter(',');
    cmd->add_flag("--no-trim", opts->noTrim,
                  "end files at the next header or their type's maximum size only, not where their format ends");
    cmd->add_flag("--no-reassembly", opts->noReassembly,
                  "do not put photos written in pieces back together (each ends where its data breaks)");
    cmd->add_option("--name-by", opts->nameBy,
                    "date: name photos and videos by the date they were taken (Exif, movie header, PNG tIME), "
                    "as DIR/YYYY/YYYY-MM/YYYY-MM-DD_HH-MM-SS[_MODEL].ext, with that modification time; files "
                    "without a date keep the pass folders' names")
        ->check(CLI::IsMember({"date"}));
    cmd->add_flag("--fold-duplicates", opts->foldDuplicates,
                  "do not write a file again whose bytes equal a file carved before; list which file each equals");
    cmd->add_flag("--json", opts->json, "one JSON document");
    cmd->footer(
        "Exit status 3 when a carved file could not be written (the destination is full or gone): the carving "
        "stops there and the files carved before it are kept.");
    cmd->callback([&ctx, opts] { runCarve(ctx, *opts); });
});

}  // namespace
}  // namespace salvage::cli
