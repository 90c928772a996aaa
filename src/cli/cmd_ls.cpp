// ls SOURCE [selection] [TREEPATH | --cluster C | --folder SELF] [--json]:
// one folder's sub-folders and files, live and deleted, as the results file
// list shows them. A folder is named by its tree path or by its number.

#include <fmt/format.h>

#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <optional>
#include <vector>

#include "cli/basic_scan_cli.h"
#include "cli/cli_context.h"
#include "cli/scan_log_cli.h"
#include "cli/search_hint_cli.h"
#include "common/file_row.h"
#include "common/file_system_kind.h"
#include "formats/file_check.h"
#include "fs/driver.h"
#include "search/basic/basic_scan_results.h"
#include "search/basic/folder_contents.h"
#include "search/basic/listed_file_checks.h"

namespace salvage::cli {
namespace {

// Lists one folder of a volume, chosen by tree path, by FAT cluster or by self number. runLs sorts
// out which of these was given and refuses bad mixes; listTreePath or listByNumber then obtains
// the results and finds the folder. Both hand the item to listItem, which builds the rows and
// checks the files' data. printListing writes the finished Listing as JSON or text, so nothing is
// printed until scan, lookup and checks have succeeded.
struct LsOptions {
    SourceOptions source;
    std::optional<std::uint32_t> cluster;  // FAT: first cluster of the folder, 0 the root
    std::optional<std::uint64_t> folder;   // exFAT / NTFS: the folder's self number, 5 the root
    std::string treePath = "Root";         // a folder of the Basic Search results
    bool json = false;
    std::string log;  // --log FILE: list from a scanning log
};

// What a listing passes to the printer. The columns are pointed to, not owned, so they have to
// outlive it.
struct Listing {
    // Starts at the FAT columns so the pointer is valid from the outset; listItem replaces it with
    // the columns that fit the results.
    const results::FileListColumns* columns = &results::fatListColumns();
    std::vector<results::FileRow> rows;
    std::optional<SearchHint> hint;  // after a Basic Search of a SOURCE
};

// A folder of the results: its sub-folders, then its files, each file's data
// checked as a save would read it.
Listing listItem(CliContext& ctx, search::BasicSearchState& state, results::TreeItem item) {
    Listing out;
    out.columns = &search::fileListColumns(state);
    out.rows = search::BasicScanResults(ctx.app.reader, state).folderRows(item);
    // Works on the finished rows and puts each file's check into them, so it has to follow
    // folderRows. It still needs the reader, which is why the device is closed after it.
    search::checkListedFiles(ctx.app.reader, state, out.rows);
    ctx.app.reader.closeDevice();
    return out;
}

// The results-tree folder with self number `self` (the root: the file
// system's own root number), or kNoItem.
results::TreeItem folderBySelf(const results::ResultsTree& tree, std::uint64_t self, std::uint64_t rootSelf) {
    const results::TreeItem root = tree.firstItem();
    // An empty tree gives kNoItem here. The root is matched through rootSelf alone; its own node
    // is not compared with the number.
    if (root == results::kNoItem || self == rootSelf) return root;
    // Walks the tree with a list of its own in place of recursion, so deeply nested folders do not
    // use up the call stack. Children are compared before they are queued: with children 3 and 7
    // under the root, a search for 7 ends in the first round. If two folders share a number, the
    // first one met wins.
    std::vector<results::TreeItem> pending{root};
    while (!pending.empty()) {
        const results::TreeItem item = pending.back();
        pending.pop_back();
        for (const results::TreeItem child : tree.children(item)) {
            // A child without a folder node cannot match, but the folders below it are still
            // searched.
            const auto node = tree.folderNode(child);
            if (node && node->self == self) return child;
            pending.push_back(child);
        }
    }
    return results::kNoItem;
}

// A folder by its number, after a Basic Search: its sub-folders, then its
// files, as a tree path lists them. A number that names no folder is refused.
Listing listByNumber(CliContext& ctx, const LsOptions& opts) {
    CliBasicScan scan = runBasicScanCli(ctx, opts.source);
    // Comes before the lookup: after a stopped scan a folder may be missing just because the scan
    // had not reached it, and calling the number wrong would mislead.
    endIfStopped(scan, "ls", "the scan was stopped before the folder was listed");
    auto& state = *scan.state;
    // Must be set before listItem builds the rows.
    state.showSystemFiles = opts.source.systemFiles;
    const FileSystemKind kind = state.target.fileSystem;
    const fs::Driver* driver = fs::driverFor(kind);
    if (!driver) throw UserError(fmt::format("{} volumes cannot be listed by number", fileSystemName(kind)));
    const bool byCluster = opts.cluster.has_value();
    // The option has to fit the way the driver lists folders, because a cluster and a self number
    // are different things that can have the same value. On an NTFS volume --cluster 5 is refused
    // with a pointer to --folder, and is not taken for the root.
    if (byCluster != driver->listsFoldersFromDisk())
        throw UserError(byCluster ? fmt::format("--cluster lists FAT16 and FAT32 folders; this volume is {} (use "
                                                "--folder)",
                                                fileSystemName(kind))
                                  : fmt::format("--folder lists exFAT and NTFS folders; this volume is {} (use "
                                                "--cluster)",
                                                fileSystemName(kind)));
    // runLs has made sure that exactly one of the two is set, so the one read here holds a value.
    // The 32-bit cluster widens without loss.
    const std::uint64_t number = byCluster ? *opts.cluster : *opts.folder;
    const results::TreeItem item =
        folderBySelf(state.records.tree, number, byCluster ? 0 : driver->rootSelf());
    // Raised as a fault of the option itself, so the message names the one the user typed.
    if (item == results::kNoItem)
        throw CLI::ValidationError(byCluster ? "--cluster" : "--folder",
                                   fmt::format("{} {} is no folder of this {} volume (see 'salvage-cli basic' for "
                                               "the folders' self numbers)",
                                               byCluster ? "cluster" : "number", number, fileSystemName(kind)));
    Listing out = listItem(ctx, state, item);
    // Only this path and a scanned tree path set a hint; printListing leaves it out when it is
    // empty.
    out.hint = searchHintFor(ctx, scan, opts.source);
    return out;
}

// The one-character mark of a file's check in the human listing.
char checkMark(const results::FileRow& row) {
    // Folders have no data check, so their mark stays blank and is not the question mark of an
    // unchecked file.
    if (row.isFolder()) return ' ';
    switch (row.check) {
        case formats::FileCheck::Intact:
            return '+';
        case formats::FileCheck::Damaged:
            return '!';
        // Leaves the switch for the '?' below. With no default label, a compiler that warns about
        // unhandled enum values can point here when a new check result is added.
        case formats::FileCheck::Unchecked:
            break;
    }
    return '?';
}

// Each row becomes an object keyed by the column headers, so the keys vary with the columns of the
// file system. A row list without entries is still an array.
nlohmann::ordered_json rowsJson(const Listing& listing) {
    const auto& headers = listing.columns->headers;
    auto rows = nlohmann::ordered_json::array();
    for (const auto& row : listing.rows) {
        nlohmann::ordered_json r;
        // Takes the columns up to and including Time; the second loop goes on right after it. The
        // three status keys between the loops therefore follow the time, and no column is lost or
        // repeated.
        for (std::size_t c = 0; c < results::col::Time + 1; ++c) r[headers[c]] = row.shownText(c);
        r["deleted"] = results::isDeleted(row.state());
        // Kept apart from "deleted" because it says more: newer data has taken some of the file's
        // clusters.
        r["overwritten"] = row.state() == results::EntryState::Overwritten;
        r["check"] = std::string(formats::fileCheckName(row.check));  // folders: "unchecked"
        for (std::size_t c = results::col::Time + 1; c < headers.size(); ++c) r[headers[c]] = row.shownText(c);
        rows.push_back(std::move(r));
    }
    return rows;
}

std::string rowsText(const Listing& listing) {
    std::string out;
    for (const auto& row : listing.rows) {
        namespace col = results::col;
        const results::EntryState state = row.state();
        // The line begins with the deletion flag and the check mark: a deleted intact file starts
        // with "D+", a live damaged one with " !", and a live folder with two blanks. The widths
        // are minimums, so a name longer than 40 characters is printed whole and pushes the rest
        // to the right.
        out += fmt::format("{}{} {:<40} {:>12}  {}  {}  {}{}\n", results::isDeleted(state) ? 'D' : ' ',
                           checkMark(row), row[col::Name], row[col::Size], row[col::Date], row[col::Time],
                           row[col::Type],
                           state == results::EntryState::Overwritten
                               ? "  (overwritten: newer data took some of its clusters)"
                               : "");
    }
    return out;
}

// A folder of the results tree, after a Basic Search: its sub-folders, then
// its files, as the desktop program lists a selected folder.
Listing listTreePath(CliContext& ctx, const LsOptions& opts) {
    // A log stands in for the scan and yields the same kind of result, so everything after this
    // line serves both.
    CliBasicScan scan = opts.log.empty() ? runBasicScanCli(ctx, opts.source) : loadBasicScanLog(ctx, opts.log);
    endIfStopped(scan, "ls", "the scan was stopped before the folder was listed");
    auto& state = *scan.state;
    // As in listByNumber, this has to be settled before the rows are built.
    state.showSystemFiles = opts.source.systemFiles;
    const results::TreeItem item = findTreePath(state.records.tree, opts.treePath);
    if (item == results::kNoItem)
        throw UserError(fmt::format("no folder {} in the results (see 'salvage-cli basic')", opts.treePath));
    Listing out = listItem(ctx, state, item);
    // A hint belongs to a scan of the source, so a listing from a log goes without one.
    if (opts.log.empty()) out.hint = searchHintFor(ctx, scan, opts.source);
    return out;
}

// Declared ahead because runLs calls it before its definition.
void printListing(const LsOptions& opts, const Listing& listing, const std::string& treePath);

void runLs(CliContext& ctx, LsOptions opts) {
    // With --log no SOURCE is needed: a word that starts at "Root" is the tree path.
    if (!opts.log.empty() && opts.source.source.rfind("Root", 0) == 0) {
        // The parser puts the first word into SOURCE. For "ls --log a.log Root/DCIM" that word is
        // the tree path, so it moves over and SOURCE is emptied. The test is a plain prefix match,
        // so a word like "Rootfiles" is taken as a tree path too.
        opts.treePath = opts.source.source;
        opts.source.source.clear();
    }
    // SOURCE can be left out when a log is given, a condition that is tested here after parsing.
    if (opts.log.empty() && opts.source.source.empty()) throw CLI::RequiredError("SOURCE or --log");
    if (!opts.log.empty() && (opts.cluster || opts.folder))
        throw CLI::ValidationError("--log", "lists tree paths only (no --cluster / --folder)");
    // With neither number given the tree path decides, and its default lists the root.
    if (!opts.cluster && !opts.folder) {
        const Listing listing = listTreePath(ctx, opts);
        printListing(opts, listing, opts.treePath);
        return;
    }
    // listByNumber reads one number and depends on this check to rule out two.
    if (opts.cluster && opts.folder) throw CLI::ValidationError("--folder", "give --cluster or --folder, not both");
    // The empty tree path tells printListing that the folder was chosen by number.
    printListing(opts, listByNumber(ctx, opts), {});
}

void printListing(const LsOptions& opts, const Listing& listing, const std::string& treePath) {
    if (opts.json) {
        nlohmann::ordered_json doc;
        // The tree path if there is one, "Root" for cluster 0, and otherwise null: --cluster 37
        // gives "folder": null and "cluster": 37. Each branch is wrapped as JSON because the
        // conditional needs one common type.
        doc["folder"] = !treePath.empty()                    ? nlohmann::ordered_json(treePath)
                        : opts.cluster && *opts.cluster == 0 ? nlohmann::ordered_json("Root")
                                                             : nlohmann::ordered_json();
        if (opts.cluster) doc["cluster"] = *opts.cluster;
        if (opts.folder) {
            // The same naming for self number 5, which overwrites the null set above. The key
            // keeps its place at the front.
            if (*opts.folder == 5) doc["folder"] = "Root";
            doc["self"] = *opts.folder;
        }
        doc["rows"] = rowsJson(listing);
        if (listing.hint) doc["hint"] = hintJson(*listing.hint);
        std::cout << doc.dump(2) << "\n";
    } else {
        std::cout << rowsText(listing);
        // Cast to the unsigned type of rows.size(), from which it is subtracted to get the folder
        // count: 10 rows with 7 files leave 3 folders.
        const auto files = static_cast<std::size_t>(std::count_if(
            listing.rows.begin(), listing.rows.end(), [](const results::FileRow& r) { return !r.isFolder(); }));
        const auto deleted = std::count_if(listing.rows.begin(), listing.rows.end(),
                                           [](const results::FileRow& r) { return results::isDeleted(r.state()) && !r.isFolder(); });
        const auto overwritten = std::count_if(listing.rows.begin(), listing.rows.end(),
                                               [](const results::FileRow& r) { return r.state() == results::EntryState::Overwritten; });
        // Folders are skipped since their check reads as unchecked and would swell the "not
        // checked" figure.
        const auto checked = [&](formats::FileCheck c) {
            return std::count_if(listing.rows.begin(), listing.rows.end(),
                                 [c](const results::FileRow& r) { return !r.isFolder() && r.check == c; });
        };
        std::cout << fmt::format("{} folders, {} files ({} deleted", listing.rows.size() - files, files, deleted);
        // Printed between the two halves of the summary, inside the brackets the first half opens
        // and the last one closes.
        if (overwritten > 0) std::cout << fmt::format(", {} of them overwritten", overwritten);
        std::cout << fmt::format("); {} intact, {} damaged, {} not checked\n", checked(formats::FileCheck::Intact),
                                 checked(formats::FileCheck::Damaged), checked(formats::FileCheck::Unchecked));
        // The legend is of use only when at least one row can have a mark.
        if (files > 0) std::cout << "check: + intact, ! damaged (its data breaks its format), ? not checked\n";
        if (listing.hint) std::cout << hintText(*listing.hint);
    }
    // Flushed before the test so that a failed write becomes an error and not a cut listing with a
    // success status.
    std::cout.flush();
    if (!std::cout) throw UserError("cannot write to standard output");
}

const RegisterCommand registered([](CLI::App& app, CliContext& ctx) {
    auto opts = std::make_shared<LsOptions>();
    auto* cmd = app.add_subcommand("ls", "list one folder's files, deleted ones marked");
    addSourceOptions(cmd, opts->source, true, false);
    addDeepOption(cmd, opts->source);
    addSystemFilesOption(cmd, opts->source);
    // Added after the source options, so that SOURCE takes the first free word and TREEPATH the
    // second.
    cmd->add_option("TREEPATH", opts->treePath, "a folder of the Basic Search results, e.g. Root/DCIM (default Root)");
    cmd->add_option("--cluster", opts->cluster,
                    "FAT: the folder's first cluster (0: the root), as 'basic' shows it as self; lists its "
                    "sub-folders and files")
        ->check(kNotNegative);
    cmd->add_option("--folder", opts->folder,
                    "exFAT / NTFS: the folder's self number (5: the root), as 'basic' shows it; lists its sub-folders "
                    "and files")
        ->check(kNotNegative);
    cmd->add_flag("--json", opts->json, "one JSON document on standard output");
    cmd->add_option("--log", opts->log, "list from a scanning log instead of scanning");
    // Holds a share of opts, which keeps the parsed values alive until the command runs; runLs
    // gets a copy it can rewrite.
    cmd->callback([&ctx, opts] { runLs(ctx, *opts); });
});

}  // namespace
}  // namespace salvage::cli
