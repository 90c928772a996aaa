// save SOURCE [selection] --dest DIR [TREEPATH...] [--on-conflict rename|overwrite|skip] [--json]:
// writes the folders given (default "Root": everything) with their files,
// deleted ones included, into DIR. The engine's questions are answered from
// the options: name conflicts by --on-conflict (rename unless told, so that
// nothing is overwritten silently), long paths ignored, failed reads skipped.
// The summary and the exit status come from the save's ledger: 0 when every
// file came out whole or was skipped as told, 3 when some came out short,
// damaged or not at all, 1 when none could be written.

#include <fmt/format.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app/unreadable_report.h"
#include "cli/basic_scan_cli.h"
#include "cli/progress_line.h"
#include "cli/save_scan_cli.h"
#include "cli/save_summary.h"
#include "results/check_state.h"
#include "save/destination_check.h"
#include "save/save_engine.h"

namespace salvage::cli {
namespace {

using save::ConflictReply;

// An empty `treePaths` means "Root", which runSave fills in. The paths are positional words, so
// with a log the first of them lands in `source` and has to be moved over.
struct SaveOptions {
    SourceOptions source;
    std::string destination;
    std::vector<std::string> treePaths;
    std::string log;  // --log FILE: save from a scanning log instead of scanning
    ConflictReply::Choice onConflict = ConflictReply::Choice::Rename;
    bool json = false;
};

// The fixed answers: failed reads are skipped (the file keeps what was read
// and the ledger says it is short).
using CliSavePrompts = save::FixedPrompts;

// Checks every folder named, and everything below it, as clicks on their
// check boxes would.
void checkTreePaths(results::ResultsTree& tree, const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        // Looked up and toggled one path at a time, because checking one folder can change the
        // state of the next. For Root/A followed by Root, the second finds Root partly checked
        // when other folders exist beside A.
        const results::TreeItem item = findTreePath(tree, path);
        if (item == results::kNoItem)
            throw UserError(fmt::format("no folder {} in the results (see 'salvage-cli basic')", path));
        // A partly checked item becomes unchecked on the first click.
        if (tree.checkState(item) == results::CheckState::Partly) results::toggleCheck(tree, item);
        // A folder that is already checked, through its parent or by being named twice, must not
        // be toggled, since that would uncheck it. A partly checked one gets two toggles in all:
        // off, then on.
        if (tree.checkState(item) != results::CheckState::Checked) results::toggleCheck(tree, item);
    }
}

// Removes the folders a save made for its destination when nothing was
// written into them, so that a save that fails leaves no empty destination
// behind. Folders that existed before are never touched.
class MadeFolders {
public:
    explicit MadeFolders(const std::filesystem::path& destination) {
        std::error_code ec;
        for (std::filesystem::path p = destination; !p.empty() && !std::filesystem::exists(p, ec);
             p = p.parent_path()) {
            top_ = p;
            if (p == p.parent_path()) break;
        }
    }
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;
    ~MadeFolders() {
        if (top_.empty()) return;
        std::error_code ec;
        if (!std::filesystem::is_directory(top_, ec)) return;
        for (auto it = std::filesystem::recursive_directory_iterator(top_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (!it->is_directory(ec)) return;  // something was written: keep all of it
        if (!ec) std::filesystem::remove_all(top_, ec);
    }

private:
    std::filesystem::path top_;  // the highest folder that did not exist; empty when none
};

void runSave(CliContext& ctx, SaveOptions opts) {
    // With --log no SOURCE is needed: the first word is a tree path.
    if (!opts.log.empty() && !opts.source.source.empty()) {
        opts.treePaths.insert(opts.treePaths.begin(), opts.source.source);
        opts.source.source.clear();
    }
    if (opts.log.empty() && opts.source.source.empty()) throw CLI::RequiredError("SOURCE or --log");
    // The destination is checked before the scan, so that a bad one costs
    // nothing.
    const std::string destination = std::filesystem::absolute(opts.destination).lexically_normal().string();
    const MadeFolders madeFolders(destination);
    if (const auto problem = save::checkDestination(destination))
        throw UserError(fmt::format("cannot save into {}: {}", opts.destination, *problem));

    CliBasicScan results = resultsForSave(ctx, opts.source, opts.log);
    endIfStopped(results, "save", "the scan was stopped before the save began, nothing was written");
    auto& state = *results.state;
    checkTreePaths(state.records.tree, opts.treePaths.empty() ? std::vector<std::string>{"Root"} : opts.treePaths);

    save::SaveSession session;
    session.destinationRoot = destination;
    CliSavePrompts prompts(opts.onConflict);
    save::SaveEngine engine(session, prompts, saveScanOf(ctx.app.reader, state));

    ProgressLine line("save", ctx.global.quiet);
    bool interrupted = false;
    runWithProgress(
        [&] {
            engine.countTreeSelection();
            engine.runTreeSave();
        },
        [&] {
            line.update(session.filesDone.load(), session.filesTotal.load(), "files",
                        fmt::format("{} folders, {} bytes", session.foldersDone.load(), session.bytesWritten.load()));
        },
        [&] {
            interrupted = true;
            session.stopRequested = true;
        });
    line.finish();
    std::string unreadable;
    if (const auto device = ctx.app.reader.sharedDevice()) unreadable = app::unreadableText(device->unreadable());
    ctx.app.reader.closeDevice();

    if (opts.json) {
        auto j = saveSummaryJson(session);
        if (!unreadable.empty()) j["unreadable"] = unreadable;
        if (interrupted) j["stopped"] = true;
        std::cout << j.dump(2) << '\n';
    } else {
        std::cout << saveSummaryText(session, ctx.global.verbose);
        if (!unreadable.empty()) std::cout << unreadable << '\n';
    }
    std::cout.flush();
    if (!std::cout) throw UserError("cannot write to standard output");

    const SaveEnd end = saveEnd(session, prompts.lastMessage, interrupted);
    if (end.exitStatus == kExitPartial) throw PartialResult(end.line);
    if (end.exitStatus == kExitStopped) throw StoppedResult(end.line);
    if (end.exitStatus != 0) throw UserError(end.line);
}

const RegisterCommand registered([](CLI::App& app, CliContext& ctx) {
    auto opts = std::make_shared<SaveOptions>();
    auto* cmd = app.add_subcommand("save", "write recovered folders and files into a destination folder");
    addSourceOptions(cmd, opts->source, true, false);
    addDeepOption(cmd, opts->source);
    addSystemFilesOption(cmd, opts->source);
    cmd->add_option("--log", opts->log, "save from a scanning log instead of scanning");
    cmd->add_option("--dest", opts->destination, "the folder to write into (created when missing)")->required();
    cmd->add_option("TREEPATH", opts->treePaths, "folders of the Basic Search results to save (default Root)");
    const std::map<std::string, ConflictReply::Choice> answers = {{"rename", ConflictReply::Choice::Rename},
                                                                  {"overwrite", ConflictReply::Choice::Overwrite},
                                                                  {"skip", ConflictReply::Choice::Skip}};
    cmd->add_option("--on-conflict", opts->onConflict, "when a file exists: rename (default), overwrite or skip")
        ->transform(CLI::CheckedTransformer(answers, CLI::ignore_case).description(""))
        ->type_name("rename|overwrite|skip");
    cmd->add_flag("--json", opts->json, "one JSON document on standard output");
    cmd->footer(
        "Exit status 3 when some file came out short (unreadable sectors, a full drive, clusters outside the "
        "volume), damaged or not at all; the summary lists them.");
    cmd->callback([&ctx, opts] { runSave(ctx, *opts); });
});

}  // namespace
}  // namespace salvage::cli
