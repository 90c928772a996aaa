/*
 * Works out from a session's ledger how the save ended and words it for the user. finalCounts()
 * copies the counts and fills the gap up to filesTotal; saveCompleted() judges that result, and
 * outcomeLines() turns it into text. completionText() joins those lines with the named files, the
 * cut files and the closing advice, each part bringing its own leading newlines. The ledger, the
 * flags and the lists are read one after another, not as one snapshot, so the parts agree only
 * once the worker has stopped changing the session.
 */
#include "save/save_outcome.h"

#include <fmt/format.h>

#include <algorithm>

#include "save/save_messages.h"

namespace salvage::save {

namespace {

std::string filesText(std::uint64_t count) { return fmt::format("{} {}", count, count == 1 ? "file" : "files"); }

// A path without a slash is returned as it is; one that ends in a slash gives an empty name.
std::string fileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// At most this many cut files are named; a full destination cuts one.
constexpr std::size_t kCutFilesNamed = 3;

// At most this many files that are not whole are named in the message,
// each with how it came out and why.
constexpr std::size_t kNotWholeNamed = 10;

// Where the file is, from the destination's folder on ("Documents/a.txt").
std::string shownPath(const SaveSession& session, const std::string& path) {
    // The closing slash keeps a sibling folder from matching: with root "/mnt/out",
    // "/mnt/out/a.txt" becomes "a.txt" but "/mnt/out2/a.txt" stays whole. A path outside the root,
    // or equal to it, is also shown in full.
    std::string root = session.destinationRoot;
    if (!root.empty() && root.back() != '/') root += '/';
    return path.starts_with(root) && path.size() > root.size() ? path.substr(root.size()) : path;
}

// "saved short: unreadable sectors (cannot read sector 428)".
std::string howItCameOut(const LedgerLine& line) {
    std::string reason(reasonText(line.reason));
    if (!line.detail.empty()) reason += " (" + line.detail + ")";
    switch (line.outcome) {
        case FileOutcome::Damaged:
            // The reason and detail are left out here, as the words already say what is wrong.
            return "saved but damaged";
        case FileOutcome::Short:
            return "saved short: " + reason;
        default:
            return "not written: " + reason;
    }
}

// The files that did not come out whole, by name, with how and why: those
// not written first, then those cut short, then the damaged ones (skips by
// the user's choice are counted, not named).
std::string notWholeList(const SaveSession& session) {
    // This is a copy, so erasing and sorting leave the ledger untouched.
    std::vector<LedgerLine> lines = session.ledger.lines();
    std::erase_if(lines, [](const LedgerLine& line) { return line.outcome == FileOutcome::Skipped; });
    auto rank = [](FileOutcome outcome) {
        return outcome == FileOutcome::NotWritten ? 0 : outcome == FileOutcome::Short ? 1 : 2;
    };
    // The sort must be stable so that files of the same rank stay in the order they ended.
    std::stable_sort(lines.begin(), lines.end(),
                     [&](const LedgerLine& a, const LedgerLine& b) { return rank(a.outcome) < rank(b.outcome); });
    std::string out;
    // With 13 lines left, 10 are named and the next step adds "3 more files did not come out
    // whole."
    const std::size_t named = std::min(lines.size(), kNotWholeNamed);
    for (std::size_t i = 0; i < named; ++i)
        out += fmt::format("\n{}: {}", shownPath(session, lines[i].path), howItCameOut(lines[i]));
    if (const std::size_t more = lines.size() - named; more > 0)
        out += fmt::format("\n{} more {} not come out whole.", more, more == 1 ? "file did" : "files did");
    // An empty list gives no heading either, so the caller can append the result unconditionally.
    return out.empty() ? out : "\n\nNot saved whole:" + out;
}

// Every reason, in the order the lines name them.
std::vector<OutcomeReason> allReasons() {
    std::vector<OutcomeReason> reasons;
    for (std::size_t r = 0; r < kOutcomeReasons; ++r) reasons.push_back(static_cast<OutcomeReason>(r));
    return reasons;
}

// Deleted files saved from clusters newer data took: what they hold is
// partly another file's.
std::string overwrittenNote(const SaveSession& session) {
    // The atomic is read once, so the zero test, the number and the singular or plural wording all
    // rest on the same value.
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
    // With filesTotal 10 and 7 files recorded, 3 are added as not written. The comparison also
    // keeps the unsigned subtraction from wrapping when the ledger holds more than filesTotal. The
    // added files exist only in this copy of the counts and have no lines.
    if (const std::uint64_t recorded = counts.total(); recorded < total) {
        const bool stopped = session.stopRequested || session.destinationFull || session.abandoned;
        counts.add(FileOutcome::NotWritten, stopped ? OutcomeReason::SaveStopped : OutcomeReason::NotReached,
                   total - recorded);
    }
    return counts;
}

SaveResult saveResult(const LedgerCounts& counts) {
    // Skipped files are not a failure here: 5 whole and 2 skipped is Complete, although
    // saveCompleted() is false for the same counts. Duplicates enter neither this sum nor the
    // next.
    const std::uint64_t notWhole =
        counts.of(FileOutcome::Damaged) + counts.of(FileOutcome::Short) + counts.of(FileOutcome::NotWritten);
    if (notWhole == 0) return SaveResult::Complete;
    const std::uint64_t cameOut = counts.of(FileOutcome::Whole) + counts.of(FileOutcome::Damaged) +
                                  counts.of(FileOutcome::Short) + counts.of(FileOutcome::Skipped);
    // Skips alone are enough for Partial: 1 skipped and 4 not written is Partial, while 4 not
    // written and nothing else is Nothing.
    return cameOut == 0 ? SaveResult::Nothing : SaveResult::Partial;
}

bool saveCompleted(const SaveSession& session) {
    if (session.abandoned) return false;
    const LedgerCounts counts = finalCounts(session);
    // Comparing with the total makes any damaged, short, skipped or not written file fail the
    // test. A save with no files passes, as 0 equals 0.
    return counts.of(FileOutcome::Whole) + counts.of(FileOutcome::Duplicate) == counts.total();
}

std::vector<std::string> outcomeLines(const LedgerCounts& counts) {
    std::vector<std::string> lines;
    if (const auto n = counts.of(FileOutcome::Whole)) lines.push_back(filesText(n) + " saved whole");
    if (const auto n = counts.of(FileOutcome::Damaged)) lines.push_back(filesText(n) + " saved but damaged");
    // Short, skipped and not written files are split by reason, since the reason is part of their
    // wording. Zero counts give no line, so an empty table gives an empty vector.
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
    text += notWholeList(session);
    if (session.abandoned) {
        const auto errors = session.errors();
        text += "\n\nThe save stopped on an unexpected error" +
                (errors.empty() ? std::string(".") : ": " + errors.back().detail + ".");
    }
    // An empty keptPath means that the cut file was removed, so there is no kept name to show.
    const auto cut = session.cutFiles();
    std::string names;
    for (std::size_t i = 0; i < cut.size() && i < kCutFilesNamed; ++i) {
        const std::string name = fileNameOf(cut[i].originalPath);
        names += cut[i].keptPath.empty() ? fmt::format("\n\"{}\" was cut short and has been removed.", name)
                                         : fmt::format("\n\"{}\" was cut short; what was written is kept as \"{}\".",
                                                       name, fileNameOf(cut[i].keptPath));
    }
    // With 5 cut files, 3 are named and this adds "2 files more were cut short."
    if (cut.size() > kCutFilesNamed)
        names += fmt::format("\n{} more were cut short.", filesText(cut.size() - kCutFilesNamed));
    if (!names.empty()) text += "\n" + names;
    if (session.destinationFull)
        text += "\n\nFree some space on the destination drive, or choose another drive, and save again.";
    text += overwrittenNote(session);
    // If no outcome line came first, the text starts with the newlines of a later paragraph, and
    // they are dropped here. For an empty text the search returns npos, which min() lowers to the
    // size because substr() throws on a start past the end.
    return text.substr(std::min(text.find_first_not_of('\n'), text.size()));
}

}  // namespace salvage::save
