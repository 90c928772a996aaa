#include "search/basic/entry_folder_listing.h"

#include "fs/driver.h"

namespace salvage::search {

void listEntryFolder(const fs::Volume& volume, results::EntryVector& entries, std::uint64_t self,
                     fs::FolderRequest request, std::vector<results::FileRow>& rows) {
    std::vector<std::size_t> indexes;
    std::vector<results::EntryRecord> records;
    entries.forEachOfParent(self, [&](std::size_t index, const results::EntryRecord& record) {
        indexes.push_back(index);
        records.push_back(record);
        return true;
    });
    request.records = records;
    volume.listFolder(request, rows);
    if (!volume.driver().listingUpdatesRecords()) return;
    for (std::size_t i = 0; i < records.size(); ++i)
        entries.update(indexes[i], [&](results::EntryRecord& stored) { stored = records[i]; });
}

}  // namespace salvage::search
