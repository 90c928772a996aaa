#include "cli/save_scan_cli.h"

#include "cli/scan_log_cli.h"

namespace salvage::cli {

CliBasicScan resultsForSave(CliContext& ctx, const SourceOptions& source, const std::string& log) {
    CliBasicScan scan;
    if (log.empty()) {
        scan = runBasicScanCli(ctx, source);
    } else {
        ctx.prepare();
        scan = loadBasicScanLog(ctx, log);
    }
    scan.state->showSystemFiles = source.systemFiles;
    return scan;
}

}  // namespace salvage::cli
