#include "cli/save_scan_cli.h"

#include "cli/scan_log_cli.h"

#include "search/basic/folder_contents.h"

namespace salvage::cli {

CliBasicScan resultsForSave(CliContext& ctx, const SourceOptions& source, const std::string& log) {
    if (log.empty()) return runBasicScanCli(ctx, source);
    ctx.prepare();
    return loadBasicScanLog(ctx, log);
}

save::SaveScan saveScanOf(storage::SectorReader& reader, search::BasicSearchState& state) {
    save::SaveScan scan;
    scan.tree = &state.records.tree;
    scan.entries = &state.records.entries;
    scan.volume = save::saveVolumeFor(reader, state.target);
    // The engine asks for a FAT folder by its first cluster (0: the root);
    // the rows are those the file list shows for the folder's tree item, so
    // a save writes exactly what `ls` lists.
    scan.listFatFolder = [&reader, &state](std::uint32_t cluster) -> std::vector<results::FileRow> {
        const results::TreeItem item =
            cluster == 0 ? state.records.tree.firstItem() : state.records.treeItems.find(cluster);
        if (item == results::kNoItem) return {};
        return search::listFolderContents(reader, state, item).rows;
    };
    return scan;
}

}  // namespace salvage::cli
