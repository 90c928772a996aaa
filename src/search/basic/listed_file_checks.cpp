#include "search/basic/listed_file_checks.h"

#include <map>
#include <memory>

#include "common/file_system_kind.h"
#include "fs/file_data_check.h"
#include "fs/volume.h"
#include "search/basic/folder_contents.h"

namespace salvage::search {

void checkListedFiles(storage::SectorReader& reader, BasicSearchState& state, std::vector<results::FileRow>& rows,
                      const fs::FolderListHooks& hooks) {
    auto& cache = state.records.fileChecks;
    // One volume per file system the rows come from: a Deep Search of FAT
    // lists the root files of every file system it found, each row with its
    // Cluster0Start; every other listing reads one.
    std::map<std::uint64_t, std::shared_ptr<const fs::Volume>> volumes;
    auto volumeOf = [&](const results::FileEntry& entry) -> const fs::Volume* {
        auto [it, added] = volumes.try_emplace(entry.cluster0Start);
        if (added) {
            const fs::ScanTarget t = folderTarget(state, entry.cluster0Start);
            it->second = fs::openTargetVolume(fs::VolumeReader{reader.openDevice(t.devicePath)}, t,
                                              state.allocation.mapFor(reader, t));
        }
        return it->second.get();
    };
    for (results::FileRow& row : rows) {
        if (row.isFolder()) continue;
        if (hooks.isCancelled()) return;
        if (!formats::checksFileName(row.entry.name) || row.entry.size == 0) {
            row.check = formats::FileCheck::Unchecked;
            continue;
        }
        if (const auto known = cache.find(row.entry)) {
            row.check = *known;
            continue;
        }
        const fs::Volume* volume = volumeOf(row.entry);
        if (volume == nullptr) continue;
        const formats::FileCheck check = fs::checkEntryData(*volume, row.entry, hooks.cancelled);
        if (hooks.isCancelled()) return;  // cut off mid-file: no answer
        row.check = check;
        cache.store(row.entry, check);
    }
}

}  // namespace salvage::search
