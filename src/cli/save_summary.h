#pragma once
// What `save` prints when it ends and how it exits, made from the save's
// ledger: the summary text, the JSON document, and the exit status with its
// one line for standard error.

#include <nlohmann/json.hpp>
#include <string>

#include "save/save_session.h"

namespace salvage::cli {

// "Saved into DIR: ...", one line per outcome, the files that are not whole
// with why, the invalid entries (listed under their count when `verbose`),
// then the skipped files, the errors and the cut files.
std::string saveSummaryText(const save::SaveSession& session, bool verbose = false);

// The keys of the save document: the counters, "skipped" and "errors", and
// the ledger: "outcomes" (counts that add up to filesTotal), "reasons" and
// "notWhole" ([{"path", "reason", "outcome", "written", "size"}]).
nlohmann::ordered_json saveSummaryJson(const save::SaveSession& session);

struct SaveEnd {
    int exitStatus = 0;  // 0 complete, 3 partial (kExitPartial), 1 nothing could be written or stopped
    std::string line;    // for standard error; "" with status 0
};

// How the save ends: every file whole or skipped by the user's choice: 0;
// some file damaged, short or not written while others came out: 3; files
// asked for and none came out: 1; stopped by the user: 1. `lastMessage` is
// the last message the engine showed (the full-destination text names the
// cause).
SaveEnd saveEnd(const save::SaveSession& session, const std::string& lastMessage, bool interrupted);

}  // namespace salvage::cli
