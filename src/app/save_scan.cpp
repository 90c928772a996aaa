#include "app/save_scan.h"

#include <map>
#include <memory>

#include "fs/file_data_check.h"
#include "search/basic/basic_scan_results.h"
#include "search/basic/folder_contents.h"

namespace salvage::app {

save::DamageCheck contentDamageCheck() {
    // The same check the file list shows, on the data the save just wrote.
    return [](const fs::Volume& volume, const fs::FileData& data, std::uint64_t size, std::string_view name) {
        return fs::checkFileData(volume, data, size, name) == formats::FileCheck::Damaged;
    };
}

results::TreeItem folderItemOfRow(const results::ResultsTree& tree, const results::FileRow& row) {
    const results::TreeItem item = row.isFolder() ? row.folderItem : results::kNoItem;
    return tree.contains(item) ? item : results::kNoItem;
}

save::SaveScan saveScanOf(storage::SectorReader& reader, search::BasicSearchState& state) {
    save::SaveScan scan;
    // The file list's rows are those a save writes: a save writes exactly
    // what the list shows.
    scan.results = std::make_shared<search::BasicScanResults>(reader, state);
    const fs::ScanTarget target = state.targetNow();
    scan.volume = save::saveVolumeFor(reader, target, state.allocation.mapFor(reader, target));
    if (target.searchMode == SearchMode::Deep && !state.fileSystems.empty()) {
        // Deep Search: each file is read through the file system it was
        // listed from; one volume per file system, opened when first needed.
        auto volumes = std::make_shared<std::map<std::uint64_t, save::SaveVolume>>();
        scan.volumeOf = [&reader, &state, volumes](const results::FileEntry& entry) -> save::SaveVolume {
            if (entry.cluster0Start == 0) return nullptr;
            auto& volume = (*volumes)[entry.cluster0Start];
            if (!volume) {
                const fs::ScanTarget t = search::folderTarget(state, entry.cluster0Start);
                volume = save::saveVolumeFor(reader, t, state.allocation.mapFor(reader, t));
            }
            return volume;
        };
    }
    scan.folderItemOfRow = [&state](const results::FileRow& row) { return folderItemOfRow(state.records.tree, row); };
    scan.damageCheck = contentDamageCheck();
    return scan;
}

}  // namespace salvage::app
