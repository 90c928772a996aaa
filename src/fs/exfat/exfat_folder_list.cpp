/*
 * Passes one folder's records in order through a single EntryRowWriter, keeping the rows already
 * added on a cancel.
 */
#include "fs/exfat/exfat_folder_list.h"

#include "fs/entry_list_rows.h"
#include "fs/entry_time_text.h"

namespace salvage::fs::exfat {

void listExfatFolder(std::span<const results::EntryRecord> records, std::vector<results::FileRow>& rows,
                     const FolderListHooks& hooks) {
    EntryRowWriter writer(rows, hooks);
    for (const auto& record : records) {
        if (hooks.isCancelled()) return;
        const std::string name = trimSpaces(record.name);
        const std::string dateTime = entryTimeTexts(record).dateTime;
        // "05-MAR-202413:04:10" has 19 characters and splits at 11; a text under 8 goes whole into
        // the time.
        const std::size_t split = dateTime.size() >= 8 ? dateTime.size() - 8 : 0;
        writer.add(record, name, dateTime.substr(0, split), dateTime.substr(split));
    }
}

}  // namespace salvage::fs::exfat
