#pragma once
// Scanning logs of the CLI's Basic Search: written after `basic --log FILE`,
// read by `ls --log FILE` in place of a scan.

#include <string>

#include "cli/basic_scan_cli.h"

namespace salvage::cli {

// Writes the log of a finished Basic Search. Throws UserError when the file
// cannot be created or written.
void saveBasicScanLog(CliContext& ctx, const CliBasicScan& scan, const std::string& path);

// Loads a Basic Search log into a fresh scan state without reading the
// device's structures; the drive it was saved from must be attached
// (--image) or listed. Throws UserError with the reason when it cannot.
CliBasicScan loadBasicScanLog(CliContext& ctx, const std::string& path);

}  // namespace salvage::cli
