/*
 * Turns entry records into list rows while guarding against repeated names. The constructor
 * collects the names of non-folder rows already listed, and add() both consults and extends that
 * set, so its check covers earlier rows and those it appended itself. The row vector and the hooks
 * are held by reference and must outlive the writer.
 */
#include "fs/entry_list_rows.h"

#include "common/file_type_name.h"
#include "fs/entry_time_text.h"

namespace salvage::fs {

std::string trimSpaces(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

EntryRowWriter::EntryRowWriter(std::vector<results::FileRow>& rows, const FolderListHooks& hooks)
    : rows_(rows), hooks_(hooks) {
    for (const auto& row : rows_)
        if (!row.isFolder()) fileNames_.insert(row[results::col::Name]);
}

bool EntryRowWriter::add(const results::EntryRecord& record, const std::string& name, const std::string& date,
                         const std::string& time) {
    if (record.fromIndexRecord && fileNames_.contains(name)) return false;
    // Runs before the append, so the hook hears the count without this row: 0, 50, 100.
    if (rows_.size() % 50 == 0 && hooks_.refreshStatus) hooks_.refreshStatus(rows_.size());
    results::FileRow row;
    namespace col = results::col;
    row[col::Name] = name;
    row[col::Type] = results::fileTypeName(name);
    row[col::Size] = std::to_string(record.size);
    row[col::Date] = date;
    row[col::Time] = time;
    row[col::Sector] = std::to_string(record.sector);
    row[col::ParentMFT] = "0";
    row[col::SelfMFT] = "0";
    row[col::DeepINDX] = entryTimeTexts(record).date;
    row.entry = results::fileEntryOf(record);
    row.entry.name = name;
    row.deleted = record.deleted;
    // The hook receives row.entry, so the entry must be filled first; without a hook the row
    // counts as not overwritten.
    row.overwritten = record.deleted && hooks_.entryOverwritten && hooks_.entryOverwritten(row.entry);
    row.entry.overwritten = row.overwritten;
    rows_.push_back(std::move(row));
    fileNames_.insert(name);
    return true;
}

}  // namespace salvage::fs
