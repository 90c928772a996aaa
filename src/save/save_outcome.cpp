#include "save/save_outcome.h"

#include <fmt/format.h>

#include <algorithm>

#include "save/save_messages.h"

namespace salvage::save {

namespace {

std::string filesText(std::uint64_t count) { return fmt::format("{} {}", count, count == 1 ? "file" : "files"); }

std::string fileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// At most this many cut files are named; a full destination cuts one.
constexpr std::size_t kCutFilesNamed = 3;

// Every reason, in the order the lines name them.
std::vector<OutcomeReason> allReasons() {
    std::vector<OutcomeReason> reasons;
    for (std::size_t r = 0; r < kOutcomeReasons; ++r) reasons.push_back(static_cast<OutcomeReason>(r));
    return reasons;
}

// Deleted files saved from clusters newer data took: what they hold is
// partly another file's.
std::string overwrittenNote(const SaveSession& session) {
    const std::uint64_t overwritten = session.filesOverwritten;
    if (overwritten == 0) return {};
    const bool one = overwritten == 1;
    return fmt::format("\n\n{} deleted {} partly overwritten by newer data: what was saved of {} is not all {}.",
                       overwritten, one ? "file was" : "files were", one ? "it" : "them",
                       one ? "its own" : "their own");
}

}  // namespace

LedgerCounts finalCounts(const SaveSession& session) {
    LedgerCounts counts = session.ledger.counts();
    const std::uint64_t total = session.filesTotal;
    if (const std::uint64_t recorded = counts.total(); recorded < total) {
        const bool stopped = session.stopRequested || session.destinationFull || session.abandoned;
        counts.add(FileOutcome::NotWritten, stopped ? OutcomeReason::SaveStopped : OutcomeReason::NotReached,
                   total - recorded);
    }
    return counts;
}

SaveResult saveResult(const LedgerCounts& counts) {
    const std::uint64_t notWhole =
        counts.of(FileOutcome::Damaged) + counts.of(FileOutcome::Short) + counts.of(FileOutcome::NotWritten);
    if (notWhole == 0) return SaveResult::Complete;
    const std::uint64_t cameOut = counts.of(FileOutcome::Whole) + counts.of(FileOutcome::Damaged) +
                                  counts.of(FileOutcome::Short) + counts.of(FileOutcome::Skipped);
    return cameOut == 0 ? SaveResult::Nothing : SaveResult::Partial;
}

bool saveCompleted(const SaveSession& session) {
    if (session.abandoned) return false;
    const LedgerCounts counts = finalCounts(session);
    return counts.of(FileOutcome::Whole) + counts.of(FileOutcome::Duplicate) == counts.total();
}

std::vector<std::string> outcomeLines(const LedgerCounts& counts) {
    std::vector<std::string> lines;
    if (const auto n = counts.of(FileOutcome::Whole)) lines.push_back(filesText(n) + " saved whole");
    if (const auto n = counts.of(FileOutcome::Damaged)) lines.push_back(filesText(n) + " saved but damaged");
    for (const OutcomeReason reason : allReasons()) {
        if (const auto n = counts.of(FileOutcome::Short, reason))
            lines.push_back(fmt::format("{} saved short: {}", filesText(n), reasonText(reason)));
    }
    for (const OutcomeReason reason : allReasons()) {
        if (const auto n = counts.of(FileOutcome::Skipped, reason))
            lines.push_back(fmt::format("{} skipped ({})", filesText(n), reasonText(reason)));
    }
    for (const OutcomeReason reason : allReasons()) {
        if (const auto n = counts.of(FileOutcome::NotWritten, reason))
            lines.push_back(fmt::format("{} not written: {}", filesText(n), reasonText(reason)));
    }
    if (const auto n = counts.of(FileOutcome::Duplicate))
        lines.push_back(filesText(n) + " " + std::string(reasonText(OutcomeReason::FoundTwice)));
    return lines;
}

std::string completionText(const SaveSession& session) {
    if (saveCompleted(session)) return std::string(msg::Saved) + overwrittenNote(session);
    std::string text;
    for (const std::string& line : outcomeLines(finalCounts(session))) text += (text.empty() ? "" : "\n") + line;
    if (session.abandoned) {
        const auto errors = session.errors();
        text += "\n\nThe save stopped on an unexpected error" +
                (errors.empty() ? std::string(".") : ": " + errors.back().detail + ".");
    }
    const auto cut = session.cutFiles();
    std::string names;
    for (std::size_t i = 0; i < cut.size() && i < kCutFilesNamed; ++i) {
        const std::string name = fileNameOf(cut[i].originalPath);
        names += cut[i].keptPath.empty() ? fmt::format("\n\"{}\" was cut short and has been removed.", name)
                                         : fmt::format("\n\"{}\" was cut short; what was written is kept as \"{}\".",
                                                       name, fileNameOf(cut[i].keptPath));
    }
    if (cut.size() > kCutFilesNamed)
        names += fmt::format("\n{} more were cut short.", filesText(cut.size() - kCutFilesNamed));
    if (!names.empty()) text += "\n" + names;
    if (session.destinationFull)
        text += "\n\nFree some space on the destination drive, or choose another drive, and save again.";
    text += overwrittenNote(session);
    return text.substr(std::min(text.find_first_not_of('\n'), text.size()));
}

}  // namespace salvage::save
