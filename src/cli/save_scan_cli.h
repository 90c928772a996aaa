#pragma once
// What `save` and `cat` share: the results they write from, and the save
// engine's view of them.

#include "app/save_scan.h"
#include "cli/basic_scan_cli.h"
#include "save/save_engine.h"

namespace salvage::cli {

// The results a save writes from: a Basic Search of SOURCE + selection,
// every folder named, or the scanning log `log` when one is named. Throws
// UserError when neither can be had.
CliBasicScan resultsForSave(CliContext& ctx, const SourceOptions& source, const std::string& log = {});

// The engine's view of a finished scan, shared with the desktop program.
using app::saveScanOf;

}  // namespace salvage::cli
