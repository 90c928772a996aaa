#pragma once
// What `save` and `cat` share: the results they write from, and the save
// engine's view of them.

#include "cli/basic_scan_cli.h"
#include "save/save_engine.h"

namespace salvage::cli {

// The results a save writes from: a Basic Search of SOURCE + selection,
// every folder named, or the scanning log `log` when one is named. Throws
// UserError when neither can be had.
CliBasicScan resultsForSave(CliContext& ctx, const SourceOptions& source, const std::string& log = {});

// The engine's view of a finished scan: its tree, its EntryVector, the FAT
// folder lister of the results file list and the scanned volume. `state`
// must outlive the returned value.
save::SaveScan saveScanOf(storage::SectorReader& reader, search::BasicSearchState& state);

}  // namespace salvage::cli
