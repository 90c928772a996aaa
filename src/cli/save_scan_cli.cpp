#include "cli/save_scan_cli.h"

#include "cli/scan_log_cli.h"

namespace salvage::cli {

CliBasicScan resultsForSave(CliContext& ctx, const SourceOptions& source, const std::string& log) {
    if (log.empty()) return runBasicScanCli(ctx, source);
    ctx.prepare();
    return loadBasicScanLog(ctx, log);
}

}  // namespace salvage::cli
