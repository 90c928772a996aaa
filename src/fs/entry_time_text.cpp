#include "fs/entry_time_text.h"

#include <charconv>
#include <string_view>

#include "fs/fat/fat_datetime.h"
#include "fs/ntfs/file_time.h"

namespace salvage::fs {
namespace {

// The text a record marks an index-record finding with, in "date".
constexpr const char* kIndexRecordMark = "1";

template <typename Number>
std::optional<Number> decimal(std::string_view text) {
    Number value = 0;
    if (text.empty()) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

results::EntryTimeTexts typedTexts(const FileTime& time, bool fromIndexRecord) {
    results::EntryTimeTexts texts;
    switch (time.form) {
        case FileTime::Form::Fat:
            texts.dateTime = formatFatDate(time.fatDate) + formatFatTime(time.fatTime);
            texts.date = std::to_string(time.fatDate);
            texts.time = std::to_string(time.fatTime);
            break;
        case FileTime::Form::Windows:
            texts.dateTime = std::to_string(time.windows);
            break;
        case FileTime::Form::None:
            break;
    }
    if (fromIndexRecord && time.form != FileTime::Form::Fat) texts.date = kIndexRecordMark;
    return texts;
}

}  // namespace

std::optional<std::int64_t> fileTimeSeconds(const FileTime& time) {
    switch (time.form) {
        case FileTime::Form::Fat:
            return fatTimestamp(time.fatDate, time.fatTime);
        case FileTime::Form::Windows:
            return ntfs::fileTimeSeconds(time.windows);
        case FileTime::Form::None:
            break;
    }
    return std::nullopt;
}

results::EntryTimeTexts entryTimeTexts(const results::EntryRecord& record) {
    if (record.logTimeTexts) return *record.logTimeTexts;
    return typedTexts(record.modified, record.fromIndexRecord);
}

void setEntryTimeFromTexts(results::EntryRecord& record, results::EntryTimeTexts texts) {
    record.logTimeTexts.reset();
    // The forms in the order the readers write them: exFAT's FAT date and
    // time, NTFS's file time (with or without the index-record mark), none.
    const auto fatDate = decimal<std::uint16_t>(texts.date);
    const auto fatTime = decimal<std::uint16_t>(texts.time);
    const auto windows = decimal<std::uint64_t>(texts.dateTime);
    const bool marked = texts.date == kIndexRecordMark;
    if (fatDate && fatTime) {
        record.modified = FileTime::fat(*fatDate, *fatTime);
        record.fromIndexRecord = false;
        if (typedTexts(record.modified, false) == texts) return;
    }
    record.modified = windows ? FileTime::windowsTime(*windows) : FileTime{};
    record.fromIndexRecord = marked;
    if (typedTexts(record.modified, marked) == texts) return;
    // Texts of another shape: the time is what can be read from them, the
    // texts themselves go back into a log as they came.
    if (!windows && fatDate && fatTime) record.modified = FileTime::fat(*fatDate, *fatTime);
    record.logTimeTexts = std::make_shared<const results::EntryTimeTexts>(std::move(texts));
}

}  // namespace salvage::fs
