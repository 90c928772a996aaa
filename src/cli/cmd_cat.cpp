// cat SOURCE [selection] TREEPATH/FILENAME: one recovered file to standard
// output. The file is written by the quiet writer (no questions, no messages)
// into the private temporary folder and copied out from there, so standard
// output is written in order from where the shell left it, whatever it is.
// A file that comes out short (unreadable sectors, data past the volume's
// end) or damaged is still given, as far as it goes, with exit status 3.

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "cli/basic_scan_cli.h"
#include "cli/save_scan_cli.h"
#include "platform/path_ops.h"
#include "platform/program_paths.h"
#include "save/file_writers.h"
#include "save/open_copy.h"
#include "save/recovered_name.h"
#include "search/basic/basic_scan_results.h"
#include "search/basic/folder_contents.h"

namespace salvage::cli {
namespace {

// Recovers one file from the scan results into a temporary copy and streams that copy to standard
// output. runCat splits the path, gets results from a scan or a log, finds the folder and then the
// file row, and has the save code write the entry. Only after a complete write does
// copyToStandardOutput run, so a failed recovery puts nothing on standard output. RemoveOnExit
// deletes the copy whether runCat returns or throws.
struct CatOptions {
    SourceOptions source;
    std::string filePath;
    std::string log;  // --log FILE: read from a scanning log instead of scanning
};

struct FileLocation {
    std::string folderPath;
    std::string fileName;
};

// Root/DCIM/a.jpg becomes folder Root/DCIM and file a.jpg. Folder names are escaped again because
// the joined path goes to findTreePath, while the file name stays plain for comparing with entry
// names. A single word, or a path whose last part is empty, is refused.
FileLocation splitFilePath(const std::string& path) {
    auto parts = splitTreePath(path);
    if (parts.size() < 2 || parts.back().empty())
        throw UserError(fmt::format("{} does not name a file: give TREEPATH/FILENAME, e.g. Root/notes.txt", path));
    FileLocation out;
    out.fileName = parts.back();
    parts.pop_back();
    for (const auto& part : parts) out.folderPath += (out.folderPath.empty() ? "" : "/") + escapeTreeName(part);
    return out;
}

// The file row of `name` in the folder's listing; a live file before a
// deleted one of the same name.
const results::FileRow* findFileRow(const std::vector<results::FileRow>& rows, const std::string& name) {
    const results::FileRow* found = nullptr;
    for (const auto& row : rows) {
        if (row.entry.folder || row.entry.name.empty() || row.entry.name != name) continue;
        if (!results::isDeleted(row.state())) return &row;
        if (!found) found = &row;
    }
    return found;
}

void copyToStandardOutput(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UserError(fmt::format("cannot read the recovered copy {}", path));
    std::vector<char> buffer(1 << 20);
    while (in) {
        // The last read usually comes up short and sets the stream's fail state, yet gcount still
        // tells how many bytes arrived. They are written before the loop condition is tested
        // again.
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got > 0 && std::fwrite(buffer.data(), 1, got, stdout) != got)
            throw UserError(fmt::format("cannot write to standard output: {}", std::strerror(errno)));
    }
    // Tells a real read error from the normal end of the file, as both end the loop.
    if (in.bad()) throw UserError(fmt::format("cannot read the recovered copy {}", path));
    // stdout is buffered, so an error such as a full disk may show up only here.
    if (std::fflush(stdout) != 0)
        throw UserError(fmt::format("cannot write to standard output: {}", std::strerror(errno)));
}

// Why the one file came out as it did when that is less than whole from
// the source: short where its data could not be read or ran out, or damaged;
// "" otherwise (whole, or not written at all).
std::string partialResultOf(const std::vector<save::LedgerLine>& lines, const std::string& path) {
    if (lines.empty()) return {};
    const save::LedgerLine& line = lines.front();
    if (line.outcome == save::FileOutcome::Damaged) return path + " was written whole but its content is damaged";
    if (line.outcome != save::FileOutcome::Short || line.written == 0) return {};
    switch (line.reason) {
        case save::OutcomeReason::OutsideVolume:
            return fmt::format(
                "{} runs past the end of its volume (a damaged size or run list): only the part inside the volume was "
                "written, {} of {} bytes",
                path, line.written, line.size);
        case save::OutcomeReason::UnreadableSectors:
        case save::OutcomeReason::DataEnds:
            return fmt::format("{} came out short: {}{}; {} of {} bytes written", path, save::reasonText(line.reason),
                               line.detail.empty() ? std::string() : " (" + line.detail + ")", line.written, line.size);
        default:
            return {};  // the copy could not be written: nothing to give
    }
}

// Removes the temporary copy on every way out.
struct RemoveOnExit {
    std::string path;
    ~RemoveOnExit() {
        if (!path.empty()) platform::removeFile(path);
    }
};

void runCat(CliContext& ctx, CatOptions opts) {
    // With --log no SOURCE is needed: the one word is the file's path.
    if (!opts.log.empty() && opts.filePath.empty()) std::swap(opts.filePath, opts.source.source);
    if (opts.filePath.empty()) throw CLI::RequiredError("TREEPATH/FILENAME");
    if (opts.log.empty() && opts.source.source.empty()) throw CLI::RequiredError("SOURCE or --log");
    const FileLocation where = splitFilePath(opts.filePath);
    CliBasicScan results = resultsForSave(ctx, opts.source, opts.log);
    endIfStopped(results, "cat", "the scan was stopped before the file was read, nothing was written");
    auto& state = *results.state;
    const results::TreeItem folder = findTreePath(state.records.tree, where.folderPath);
    if (folder == results::kNoItem)
        throw UserError(fmt::format("no folder {} in the results (see 'salvage-cli basic')", where.folderPath));
    const auto rows = search::BasicScanResults(ctx.app.reader, state).folderRows(folder);
    const results::FileRow* row = findFileRow(rows, where.fileName);
    if (!row) throw UserError(fmt::format("no file {} in {} (see 'salvage-cli ls')", where.fileName, where.folderPath));

    Error error;
    const std::string temporary = platform::privateTempFolder(&error);
    if (temporary.empty()) throw UserError(fmt::format("no temporary folder for the copy: {}", error.detail));
    RemoveOnExit copy{
        save::joinPath(temporary, save::temporaryName(static_cast<unsigned>(::getpid()), where.fileName))};

    save::SaveSession session;
    session.quietMode = true;
    save::FixedPrompts prompts;
    const save::SaveScan scan = saveScanOf(ctx.app.reader, state);
    session.damageCheck = scan.damageCheck;
    save::WriteOutcome outcome = save::WriteOutcome::NotWritten;
    if (const save::SaveVolume volume = save::volumeOf(scan, row->entry))
        outcome =
            save::writeEntryFile(session, prompts, *volume, copy.path, row->entry, nullptr, save::RecordedTime::Ignore);
    ctx.app.reader.closeDevice();
    // What came out of the source, whole or not: a file that came out short
    // or damaged still goes to standard output, and the exit status says so.
    const std::string partial = partialResultOf(session.ledger.lines(), opts.filePath);
    if (partial.empty()) {
        const auto lines = session.ledger.lines();
        // Nothing of the file came out (its data lies past the volume's end,
        // its record gives none): no empty output stands for it.
        if (!lines.empty() && lines.front().outcome != save::FileOutcome::Damaged && lines.front().size > 0 &&
            lines.front().written == 0)
            throw UserError(
                fmt::format("cannot recover {}: {}", opts.filePath, save::reasonText(lines.front().reason)));
        if (outcome != save::WriteOutcome::Written) {
            const auto errors = session.errors();
            throw UserError(fmt::format("cannot recover {}{}", opts.filePath,
                                        errors.empty() ? std::string() : ": " + errors.front().detail));
        }
    }
    copyToStandardOutput(copy.path);
    if (!partial.empty()) throw PartialResult(partial);
}

const RegisterCommand registered([](CLI::App& app, CliContext& ctx) {
    auto opts = std::make_shared<CatOptions>();
    auto* cmd = app.add_subcommand("cat", "write one recovered file to standard output");
    addSourceOptions(cmd, opts->source, true, false);
    addDeepOption(cmd, opts->source);
    addSystemFilesOption(cmd, opts->source);
    cmd->add_option("FILE", opts->filePath, "TREEPATH/FILENAME, e.g. Root/DCIM/IMG_0001.JPG");
    cmd->add_option("--log", opts->log, "read from a scanning log instead of scanning");
    cmd->footer("Exit status 3 when the file came out short or damaged: what came out is written all the same.");
    cmd->callback([&ctx, opts] { runCat(ctx, *opts); });
});

}  // namespace
}  // namespace salvage::cli
