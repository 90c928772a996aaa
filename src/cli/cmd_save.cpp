// save SOURCE [selection] --dest DIR [TREEPATH...] [--on-conflict rename|overwrite|skip] [--json]:
// writes the folders given (default "Root": everything) with their files,
// deleted ones included, into DIR. The engine's questions are answered from
// the options: name conflicts by --on-conflict (rename unless told, so that
// nothing is overwritten silently), long paths ignored, failed reads skipped.

#include <fmt/format.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/unreadable_report.h"
#include "cli/basic_scan_cli.h"
#include "cli/progress_line.h"
#include "cli/save_scan_cli.h"
#include "results/check_state.h"
#include "save/destination_check.h"
#include "save/save_engine.h"
#include "save/save_messages.h"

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

// The fixed answers, and a count of the files whose source could not be read
// (skipped, not a fault of the destination).
class CliSavePrompts : public save::FixedPrompts {
public:
    using save::FixedPrompts::FixedPrompts;

    // Counts the failure and leaves the answer to the base class, so the engine acts just as it
    // would with the fixed answers alone.
    save::ReadFailureReply askReadFailure(const std::string& path, std::uint64_t sector) override {
        ++readFailures;
        return save::FixedPrompts::askReadFailure(path, sector);
    }

    // failureOf subtracts this from the session's failed files to tell source trouble from
    // destination trouble. It is a plain integer, so read it only after the engine has finished.
    std::uint64_t readFailures = 0;
};

// A message box's text on one line.
std::string oneLine(std::string text) {
    // Each run of line breaks becomes a single space, so "a\n\nb" turns into "a b". Every pass
    // removes the whole run it found, so the loop ends.
    for (auto pos = text.find('\n'); pos != std::string::npos; pos = text.find('\n')) {
        std::size_t end = pos;
        while (end < text.size() && text[end] == '\n') ++end;
        text.replace(pos, end - pos, " ");
    }
    return text;
}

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

// The counters are loaded one at a time, so the numbers agree with each other only once the engine
// has stopped; runSave calls this after that.
nlohmann::ordered_json summaryJson(const save::SaveSession& session) {
    nlohmann::ordered_json j;
    j["destination"] = session.destinationRoot;
    j["filesTotal"] = session.filesTotal.load();
    j["foldersTotal"] = session.foldersTotal.load();
    j["filesDone"] = session.filesDone.load();
    j["foldersDone"] = session.foldersDone.load();
    j["invalidEntries"] = session.invalidEntries.load();
    j["filesFailed"] = session.filesFailed.load();
    j["filesWritten"] = session.filesWritten.load();
    j["filesOverwritten"] = session.filesOverwritten.load();
    j["filesCutAtVolumeEnd"] = session.filesCutAtVolumeEnd.load();
    j["bytesWritten"] = session.bytesWritten.load();
    j["skipped"] = session.skipped();
    auto errors = nlohmann::ordered_json::array();
    for (const auto& error : session.errors()) errors.push_back(error.detail);
    j["errors"] = errors;
    // Files whose write failed part way, and the name what was written is
    // kept under ("" when it was removed).
    auto cut = nlohmann::ordered_json::array();
    for (const auto& file : session.cutFiles()) cut.push_back({{"path", file.originalPath}, {"keptAs", file.keptPath}});
    j["cutFiles"] = cut;
    return j;
}

// Notes on overwritten and cut files appear only when there are some, while the counts of invalid
// entries, skipped files and errors are printed even when zero.
std::string summaryText(const save::SaveSession& session) {
    std::string out = fmt::format("Saved into {}: {} of {} files, {} of {} folders, {} bytes\n",
                                  session.destinationRoot, session.filesDone.load(), session.filesTotal.load(),
                                  session.foldersDone.load(), session.foldersTotal.load(), session.bytesWritten.load());
    if (const std::uint64_t overwritten = session.filesOverwritten.load(); overwritten > 0)
        out += fmt::format(
            "{} deleted files were partly overwritten: newer data took some of their clusters, so what was saved of "
            "them is not all theirs ('ls' marks them)\n",
            overwritten);
    if (const std::uint64_t cut = session.filesCutAtVolumeEnd.load(); cut > 0)
        out += fmt::format(
            "{} {} past the end of the volume (a damaged size or run list): only the part inside the volume was "
            "saved, so {} not whole\n",
            cut, cut == 1 ? "file runs" : "files run", cut == 1 ? "it is" : "they are");
    out += fmt::format("Invalid entries: {}\n", session.invalidEntries.load());
    // Taken once into a local so that the count and the paths below it come from the same list.
    const auto skipped = session.skipped();
    out += fmt::format("Skipped: {}\n", skipped.size());
    for (const auto& path : skipped) out += "  " + path + "\n";
    const auto errors = session.errors();
    out += fmt::format("Errors: {}\n", errors.size());
    for (const auto& error : errors) out += "  " + error.detail + "\n";
    for (const auto& file : session.cutFiles())
        out += file.keptPath.empty() ? fmt::format("Cut short and removed: {}\n", file.originalPath)
                                     : fmt::format("Cut short, kept as: {}\n", file.keptPath);
    return out;
}

// Why the save is not a success, or "" when it is.
std::string failureOf(const save::SaveSession& session, const CliSavePrompts& prompts, bool interrupted) {
    // The causes are tested from the broadest to the narrowest: a save that could not run at all,
    // then an interruption, then single files. The first match is the one reported.
    const auto errors = session.errors();
    const std::string firstError = errors.empty() ? std::string() : " (" + errors.front().detail + ")";
    if (prompts.lastMessage == save::msg::CannotSave) return oneLine(prompts.lastMessage) + firstError;
    if (interrupted)
        return fmt::format("save stopped: {} of {} files written", session.filesDone.load(), session.filesTotal.load());
    const std::uint64_t failed = session.filesFailed.load();
    // Files that failed because the source was unreadable are taken off: 5 failed with 3 read
    // failures leaves 2 that could not be written. The comparison guards the unsigned subtraction,
    // where 2 minus 3 would wrap to a huge number.
    const std::uint64_t notWritten = failed > prompts.readFailures ? failed - prompts.readFailures : 0;
    if (notWritten > 0) return fmt::format("{} files could not be written{}", notWritten, firstError);
    return {};
}

// Takes the options by value because the source word may be moved into the tree paths. The order
// is: check the destination, get the results, mark the folders, save, report, and only then decide
// between success and failure.
void runSave(CliContext& ctx, SaveOptions opts) {
    // With --log no SOURCE is needed: the first word is a tree path.
    if (!opts.log.empty() && !opts.source.source.empty()) {
        // Inserted at the front to keep the order as typed: `save --log FILE Root/A Root/B`
        // arrives with Root/A as the source and ends as Root/A, Root/B.
        opts.treePaths.insert(opts.treePaths.begin(), opts.source.source);
        opts.source.source.clear();
    }
    if (opts.log.empty() && opts.source.source.empty()) throw CLI::RequiredError("SOURCE or --log");
    // The destination is checked before the scan, so that a bad one costs
    // nothing.
    const std::string destination = std::filesystem::absolute(opts.destination).lexically_normal().string();
    // The check returns a problem text or nothing. The error quotes the path as the user typed it,
    // while the check and the save use the absolute, normalised one.
    if (const auto problem = save::checkDestination(destination))
        throw UserError(fmt::format("cannot save into {}: {}", opts.destination, *problem));

    // Owns the state that the reference below and the engine work on, so it must stay in scope
    // until the save is over.
    CliBasicScan results = resultsForSave(ctx, opts.source, opts.log);
    auto& state = *results.state;
    // Marks the folders in the tree before the engine exists; the engine counts and saves that
    // selection, so a wrong path ends the command before anything is written.
    checkTreePaths(state.records.tree, opts.treePaths.empty() ? std::vector<std::string>{"Root"} : opts.treePaths);

    // Declared before the engine that is built on it, as are the prompts, so both are destroyed
    // after the engine.
    save::SaveSession session;
    session.destinationRoot = destination;
    CliSavePrompts prompts(opts.onConflict);
    save::SaveEngine engine(session, prompts, saveScanOf(ctx.app.reader, state));

    ProgressLine line("save", ctx.global.quiet);
    bool interrupted = false;
    runWithProgress(
        [&] {
            // The selection is counted first because the totals shown by the progress line and by
            // the summary must be known before files start to be written.
            engine.countTreeSelection();
            engine.runTreeSave();
        },
        [&] {
            line.update(session.filesDone.load(), session.filesTotal.load(), "files",
                        fmt::format("{} folders, {} bytes", session.foldersDone.load(), session.bytesWritten.load()));
        },
        [&] {
            // Records the interruption for failureOf and asks the engine to stop through the
            // session. The summary is still printed, showing how far the save got.
            interrupted = true;
            session.stopRequested = true;
        });
    line.finish();
    std::string unreadable;
    // The report comes from the shared device, so it has to be fetched before closeDevice. With no
    // shared device the text stays empty and is left out of the output.
    if (const auto device = ctx.app.reader.sharedDevice()) unreadable = app::unreadableText(device->unreadable());
    ctx.app.reader.closeDevice();

    // The summary is printed whether or not the save succeeded; a failure is thrown only
    // afterwards, so the user gets both the numbers and the error.
    if (opts.json) {
        auto j = summaryJson(session);
        if (!unreadable.empty()) j["unreadable"] = unreadable;
        std::cout << j.dump(2) << '\n';
    } else {
        std::cout << summaryText(session);
        if (!unreadable.empty()) std::cout << unreadable << '\n';
    }
    std::cout.flush();
    if (!std::cout) throw UserError("cannot write to standard output");

    const std::string failure = failureOf(session, prompts, interrupted);
    if (!failure.empty()) throw UserError(failure);
    // Read failures alone do not make the command fail. The note goes to standard error, so it
    // cannot mix with a JSON document on standard output.
    if (prompts.readFailures > 0 && !ctx.global.quiet)
        std::cerr << fmt::format("salvage-cli: {} files could not be read whole from the source; kept as far as read\n",
                                 prompts.readFailures);
}

// The options live in a shared pointer held by the callback, as CLI11 fills the fields after this
// lambda has returned.
const RegisterCommand registered([](CLI::App& app, CliContext& ctx) {
    auto opts = std::make_shared<SaveOptions>();
    auto* cmd = app.add_subcommand("save", "write recovered folders and files into a destination folder");
    addSourceOptions(cmd, opts->source, true, false);
    addDeepOption(cmd, opts->source);
    cmd->add_option("--log", opts->log, "save from a scanning log instead of scanning");
    cmd->add_option("--dest", opts->destination, "the folder to write into (created when missing)")->required();
    cmd->add_option("TREEPATH", opts->treePaths, "folders of the Basic Search results to save (default Root)");
    const std::map<std::string, ConflictReply::Choice> answers = {{"rename", ConflictReply::Choice::Rename},
                                                                  {"overwrite", ConflictReply::Choice::Overwrite},
                                                                  {"skip", ConflictReply::Choice::Skip}};
    // The transformer maps the word to the enum value during parsing and ignores case, so "Skip"
    // works like "skip". An unknown name is a parse error, and leaving the option out keeps
    // Rename.
    cmd->add_option("--on-conflict", opts->onConflict, "when a file exists: rename (default), overwrite or skip")
        ->transform(CLI::CheckedTransformer(answers, CLI::ignore_case));
    cmd->add_flag("--json", opts->json, "one JSON document on standard output");
    cmd->callback([&ctx, opts] { runSave(ctx, *opts); });
});

}  // namespace
}  // namespace salvage::cli
