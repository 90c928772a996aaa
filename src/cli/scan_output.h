#pragma once
// What `basic` and `deep` print after a scan: the results tree, the counts
// and the completion text, as text or as one JSON document.

#include <nlohmann/json.hpp>

#include "app/messages.h"
#include "cli/basic_scan_cli.h"

namespace salvage::cli {

struct ScanOutput {
    SearchMode kind = SearchMode::Basic;
    bool json = false;
    int depth = -1;
    // Added to the JSON document, or printed after the counts.
    nlohmann::ordered_json extraJson;
    std::string extraText;
};

void printScanResults(CliContext& ctx, CliBasicScan& scan, const ScanOutput& output);

}  // namespace salvage::cli
