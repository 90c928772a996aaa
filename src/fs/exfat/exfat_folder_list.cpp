#include "fs/exfat/exfat_folder_list.h"

#include "common/file_type_name.h"
#include "fs/entry_record_time.h"

namespace salvage::fs::exfat {
namespace detail {

std::string trimSpaces(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

FolderRowWriter::FolderRowWriter(std::vector<results::FileRow>& rows, const FolderListHooks& hooks)
    : rows_(rows), hooks_(hooks) {
    for (const auto& row : rows_)
        if (!row.isFolder()) fileNames_.insert(row[results::col::Name]);
}

bool FolderRowWriter::add(const results::EntryRecord& record, const std::string& name, const std::string& date,
                          const std::string& time, std::optional<std::int64_t> modifiedTime) {
    if (record.date == "1" && fileNames_.contains(name)) return false;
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
    row[col::DeepINDX] = record.date;
    row.deleted = record.deleted;
    row.modifiedTime = modifiedTime;
    row.overwritten = record.deleted && hooks_.entryOverwritten && hooks_.entryOverwritten(record);
    rows_.push_back(std::move(row));
    fileNames_.insert(name);
    return true;
}

}  // namespace detail

void listExfatFolder(std::span<const results::EntryRecord> records, std::vector<results::FileRow>& rows,
                     const FolderListHooks& hooks) {
    detail::FolderRowWriter writer(rows, hooks);
    for (const auto& record : records) {
        if (hooks.isCancelled()) return;
        const std::string name = detail::trimSpaces(record.name);
        const std::size_t split = record.dateTime.size() >= 8 ? record.dateTime.size() - 8 : 0;
        writer.add(record, name, record.dateTime.substr(0, split), record.dateTime.substr(split),
                   entryRecordTime(record, false));
    }
}

}  // namespace salvage::fs::exfat
