#pragma once
// How a save ended, worked out from its ledger: the counts per outcome, the
// result a command line reports by its exit status, and the completion
// message.

#include <string>
#include <vector>

#include "save/save_ledger.h"
#include "save/save_session.h"

namespace salvage::save {

// The ledger's counts once the save has ended. Files the count phase found
// that the save never reached count as not written (the save stopped first,
// or the walk did not find them again), so that the counts add up to
// filesTotal.
LedgerCounts finalCounts(const SaveSession& session);

enum class SaveResult {
    Complete,  // every file written whole or skipped by the user's choice
    Partial,   // some file damaged, short or not written, and something came out
    Nothing,   // files were asked for and none was written, whole or in part, nor skipped
};
SaveResult saveResult(const LedgerCounts& counts);

// Every file the save was asked for was written whole and none was found
// damaged (second findings of a file aside), and the save did not end on an
// unexpected error.
bool saveCompleted(const SaveSession& session);

// One line per non-zero count, in the order whole, damaged, short, skipped,
// not written, duplicate; short, skipped and not written files one line per
// reason: "12 files saved whole", "1 file saved short: unreadable sectors",
// "20 files skipped (already existed)".
std::vector<std::string> outcomeLines(const LedgerCounts& counts);

// The completion message: the success text when the save completed;
// otherwise the outcome lines, the files that did not come out whole (the
// first ten, by their paths in the destination, with how each came out and
// why), the names the files cut short are kept under,
// and what to do next. Either way a last paragraph counts the deleted files
// saved from clusters that newer data took.
std::string completionText(const SaveSession& session);

}  // namespace salvage::save
