/*
 * Turns a save session into its closing report: a JSON document, a text for people, and an exit
 * status with one line for stderr. The three read the same session counters and ledger, and both
 * reports take their list of incomplete files from one filter, so they agree on which files are
 * named. The exit status comes from the final ledger counts, not from the error list, which only
 * supplies a cause in brackets. An interruption overrides that result.
 */
#include "cli/save_summary.h"

#include <fmt/format.h>

#include <vector>

#include "cli/exit_status.h"
#include "save/save_messages.h"
#include "save/save_outcome.h"

namespace salvage::cli {
namespace {

// A message box's text on one line: each run of line breaks one blank.
std::string oneLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') {
            // Other characters pass unchanged; a break adds a blank only when the character before
            // it is not a break, so two breaks between words leave one blank.
            out += text[i];
        } else if (i == 0 || text[i - 1] != '\n') {
            out += ' ';
        }
    }
    return out;
}

using save::FileOutcome;
using save::OutcomeReason;

// The ledger lines of the files that did not come out whole: damaged,
// short, not written (skips by the user's choice are listed as skipped, the
// second findings of a file as invalid entries).
std::vector<save::LedgerLine> notWholeLines(const save::SaveSession& session) {
    std::vector<save::LedgerLine> out;
    for (auto& line : session.ledger.lines())
        if (line.outcome != FileOutcome::Skipped && line.outcome != FileOutcome::Duplicate)
            out.push_back(std::move(line));
    return out;
}

// "unreadable sectors (cannot read sector 428)".
std::string reasonOf(const save::LedgerLine& line) {
    std::string text(save::reasonText(line.reason));
    // The brackets appear only with a detail, so a bare reason does not end in an empty pair.
    if (!line.detail.empty()) text += " (" + line.detail + ")";
    return text;
}

}  // namespace

// The ordered JSON type keeps keys in the order they are assigned here, so moving a line moves its
// key in the output. The counters are loaded one after another, not as one snapshot, so the
// document is consistent only once the save has stopped changing them.
nlohmann::ordered_json saveSummaryJson(const save::SaveSession& session) {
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
    // Just the detail text of an error goes out, as in the text summary.
    for (const auto& error : session.errors()) errors.push_back(error.detail);
    j["errors"] = errors;
    // Files whose write failed part way, and the name what was written is
    // kept under ("" when it was removed).
    auto cut = nlohmann::ordered_json::array();
    for (const auto& file : session.cutFiles()) cut.push_back({{"path", file.originalPath}, {"keptAs", file.keptPath}});
    j["cutFiles"] = cut;
    // The ledger: counts per outcome that add up to filesTotal, the reasons
    // behind them, and every file not written whole.
    const save::LedgerCounts counts = save::finalCounts(session);
    j["outcomes"] = {
        {"whole", counts.of(FileOutcome::Whole)},           {"damaged", counts.of(FileOutcome::Damaged)},
        {"short", counts.of(FileOutcome::Short)},           {"skipped", counts.of(FileOutcome::Skipped)},
        {"notWritten", counts.of(FileOutcome::NotWritten)}, {"duplicate", counts.of(FileOutcome::Duplicate)}};
    auto reasons = nlohmann::ordered_json::array();
    // Outcomes form the outer loop, so the entries come out grouped by outcome. Reasons start at
    // 1, which leaves out the enum's value 0, and a pair with a count of zero gets no entry. Both
    // bounds are the enum sizes, which the casts below rely on.
    for (std::size_t o = 0; o < save::kFileOutcomes; ++o) {
        for (std::size_t r = 1; r < save::kOutcomeReasons; ++r) {
            const auto outcome = static_cast<FileOutcome>(o);
            const auto reason = static_cast<OutcomeReason>(r);
            if (const std::uint64_t n = counts.of(outcome, reason))
                reasons.push_back(
                    {{"outcome", save::outcomeText(outcome)}, {"reason", save::reasonText(reason)}, {"count", n}});
        }
    }
    j["reasons"] = reasons;
    auto notWhole = nlohmann::ordered_json::array();
    for (const auto& line : notWholeLines(session)) {
        notWhole.push_back({{"path", line.path},
                            {"reason", reasonOf(line)},
                            {"outcome", save::outcomeText(line.outcome)},
                            {"written", line.written},
                            {"size", line.size}});
    }
    j["notWhole"] = notWhole;
    return j;
}

// Builds the text from top to bottom. The sections for incomplete, overwritten and cut files
// appear only when they have something to say, while the invalid, skipped and error counts are
// printed even at zero.
std::string saveSummaryText(const save::SaveSession& session, bool verbose) {
    std::string out = fmt::format("Saved into {}: {} of {} files, {} of {} folders, {} bytes\n",
                                  session.destinationRoot, session.filesDone.load(), session.filesTotal.load(),
                                  session.foldersDone.load(), session.foldersTotal.load(), session.bytesWritten.load());
    for (const auto& line : save::outcomeLines(save::finalCounts(session))) out += line + "\n";
    if (const auto notWhole = notWholeLines(session); !notWhole.empty()) {
        out += "Not whole:\n";
        for (const auto& line : notWhole) {
            // Skipped and duplicate lines were filtered out before this point, so the last branch
            // does not have to tell them apart from files that were not written.
            const char* how = line.outcome == FileOutcome::Damaged ? "saved but damaged"
                              : line.outcome == FileOutcome::Short ? "saved short"
                                                                   : "not written";
            out += fmt::format("  {}: {}: {}; {} of {} bytes written\n", line.path, how, reasonOf(line), line.written,
                               line.size);
        }
    }
    if (const std::uint64_t overwritten = session.filesOverwritten.load(); overwritten > 0)
        out += fmt::format(
            "{} deleted files were partly overwritten: newer data took some of their clusters, so what was saved of "
            "them is not all theirs ('ls' marks them)\n",
            overwritten);
    // The wording follows the count: 1 gives "1 file runs past" and "it is not whole", 3 gives "3
    // files run past" and "they are not whole".
    if (const std::uint64_t cut = session.filesCutAtVolumeEnd.load(); cut > 0)
        out += fmt::format(
            "{} {} past the end of the volume (a damaged size or run list): only the part inside the volume was "
            "saved, so {} not whole\n",
            cut, cut == 1 ? "file runs" : "files run", cut == 1 ? "it is" : "they are");
    out += fmt::format("Invalid entries: {}\n", session.invalidEntries.load());
    // Which entries they were: the second findings of a file, not written again.
    if (verbose)
        for (const auto& line : session.ledger.lines())
            if (line.outcome == FileOutcome::Duplicate) out += "  " + line.path + ": " + reasonOf(line) + "\n";
    const auto skipped = session.skipped();
    out += fmt::format("Skipped: {}\n", skipped.size());
    for (const auto& path : skipped) out += "  " + path + "\n";
    const auto errors = session.errors();
    out += fmt::format("Errors: {}\n", errors.size());
    for (const auto& error : errors) out += "  " + error.detail + "\n";
    // An empty kept path means the partial file was removed, so the original path is shown;
    // otherwise the name it can now be found under is shown.
    for (const auto& file : session.cutFiles())
        out += file.keptPath.empty() ? fmt::format("Cut short and removed: {}\n", file.originalPath)
                                     : fmt::format("Cut short, kept as: {}\n", file.keptPath);
    return out;
}

// Decides in order of precedence: interruption, then a complete save, then the message for an
// incomplete one. Because the interruption is tested first, a stopped save returns kExitStopped
// whatever the ledger says, even if no file was written yet.
SaveEnd saveEnd(const save::SaveSession& session, const std::string& lastMessage, bool interrupted) {
    if (interrupted)
        return {kExitStopped, fmt::format("save stopped: {} of {} files written", session.filesDone.load(),
                                         session.filesTotal.load())};
    const save::LedgerCounts counts = save::finalCounts(session);
    const save::SaveResult result = save::saveResult(counts);
    // The default SaveEnd carries status 0 and an empty line, so nothing needs to go to stderr.
    if (result == save::SaveResult::Complete) return {};
    const auto errors = session.errors();
    // Only the first error is quoted, to keep the message to one line. The leading blank is part
    // of the string, so it can be appended as it is, and with no errors it adds nothing.
    const std::string firstError = errors.empty() ? std::string() : " (" + errors.front().detail + ")";
    std::string line;
    // This choice affects the words alone: the status returned at the end still depends on whether
    // any file came out.
    if (lastMessage == save::msg::CannotSave) {
        line = oneLine(lastMessage) + firstError;
    } else if (result == save::SaveResult::Nothing) {
        line = fmt::format("no file could be written{}", firstError);
    } else {
        // With 1 damaged, 2 short and none unwritten out of 10, the line reads "3 of 10 files did
        // not come out whole". Skipped and duplicate files are left out of the first number.
        const std::uint64_t notWhole =
            counts.of(FileOutcome::Damaged) + counts.of(FileOutcome::Short) + counts.of(FileOutcome::NotWritten);
        line = fmt::format("{} of {} {} did not come out whole (see the summary)", notWhole, counts.total(),
                           counts.total() == 1 ? "file" : "files");
    }
    return {result == save::SaveResult::Nothing ? kExitFailed : kExitPartial, line};
}

}  // namespace salvage::cli
