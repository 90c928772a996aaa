#include "search/basic/ntfs_entry_listing.h"

#include "fs/ntfs/ntfs_folder_list.h"

namespace salvage::search {

void listNtfsFolder(const fs::VolumeReader& volume, results::EntryVector& entries, std::uint64_t self,
                    fs::ScanTarget& target, fs::PartitionParams* workingParams, std::vector<results::FileRow>& rows,
                    const fs::FolderListHooks& hooks) {
    std::vector<std::size_t> indexes;
    std::vector<results::EntryRecord> records;
    entries.forEachOfParent(self, [&](std::size_t index, const results::EntryRecord& record) {
        indexes.push_back(index);
        records.push_back(record);
        return true;
    });
    fs::ntfs::listNtfsFolder(volume, records, target, workingParams, rows, hooks);
    for (std::size_t i = 0; i < records.size(); ++i)
        entries.update(indexes[i], [&](results::EntryRecord& stored) { stored = records[i]; });
}

}  // namespace salvage::search
