/*
 * Converts recorded times between their typed form, the three texts of a scanning log, the texts a
 * file list shows and the moment given to a saved file. Reading a log is checked by a round trip:
 * setEntryTimeFromTexts builds a typed time, turns it back into texts with typedTexts and keeps
 * the original texts in logTimeTexts only when the two differ. entryTimeTexts returns such kept
 * texts ahead of the typed time, so a change to typedTexts also changes which log texts are kept.
 */
#include "fs/entry_time_text.h"

#include <charconv>
#include <string_view>

#include "fs/exfat/exfat_driver.h"
#include "fs/fat/fat_datetime.h"
#include "fs/ntfs/file_time.h"
#include "fs/time_fields.h"

namespace salvage::fs {
namespace {

// The text a record marks an index-record finding with, in "date".
constexpr const char* kIndexRecordMark = "1";

// The whole text must be one number that fits Number: "12a" gives none, and so does "65536" for 16
// bits.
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
        case FileTime::Form::Fat: {
            texts.dateTime = formatFatDate(time.fatDate) + formatFatTime(time.fatTime, time.tenMs);
            const TimeFields fields = timeFields(time);
            texts.date = std::to_string(fields.date);
            texts.time = std::to_string(fields.time);
            break;
        }
        case FileTime::Form::Windows:
            texts.dateTime = std::to_string(time.windows);
            break;
        case FileTime::Form::None:
            break;
    }
    // A FAT time holds its date number in this text, so the mark is left out there rather than
    // overwrite it.
    if (fromIndexRecord && time.form != FileTime::Form::Fat) texts.date = kIndexRecordMark;
    return texts;
}

}  // namespace

std::optional<int> utcOffsetMinutes(std::uint8_t field) {
    if ((field & 0x80) == 0) return std::nullopt;
    // The low seven bits are a signed count of quarter hours: 0x96 gives 22, so 330 minutes; 0xEC
    // gives 108 - 128 = -20, so -300.
    const int intervals = (field & 0x40) != 0 ? static_cast<int>(field & 0x7F) - 128 : field & 0x7F;
    return intervals * 15;
}

std::optional<TimeInstant> fileTimeInstant(const FileTime& time) {
    switch (time.form) {
        case FileTime::Form::Fat: {
            const auto offset = utcOffsetMinutes(time.utcOffset);
            const auto seconds =
                offset ? fatTimestampAsUtc(time.fatDate, time.fatTime) : fatTimestamp(time.fatDate, time.fatTime);
            if (!seconds) return std::nullopt;
            const unsigned tenMs = time.tenMs <= kMaxTenMs ? time.tenMs : 0;
            // With a recorded offset the seconds were computed as if the fields were UTC, so the
            // offset comes off here. An increment of 150 adds 1 second and 500,000,000
            // nanoseconds.
            return TimeInstant{*seconds - std::int64_t{offset.value_or(0)} * 60 + tenMs / 100,
                               (tenMs % 100) * 10'000'000u};
        }
        case FileTime::Form::Windows:
            return ntfs::fileTimeInstant(time.windows);
        case FileTime::Form::None:
            break;
    }
    return std::nullopt;
}

ListedTime listedTime(const FileTime& time) {
    if (time.form == FileTime::Form::Fat) return {formatFatDate(time.fatDate), formatFatTime(time.fatTime, time.tenMs)};
    // No time is shown as now, as a file time of 0 is.
    ntfs::FileTimeText text = ntfs::formatFileTime(time.form == FileTime::Form::Windows ? time.windows : 0);
    return {std::move(text.date), std::move(text.time)};
}

results::EntryTimeTexts entryTimeTexts(const results::EntryRecord& record) {
    if (record.logTimeTexts) return *record.logTimeTexts;
    return typedTexts(record.modified, record.fromIndexRecord);
}

void setEntryTimeFromTexts(results::EntryRecord& record, results::EntryTimeTexts texts) {
    // Texts left from an earlier call would otherwise win over the new time in entryTimeTexts.
    record.logTimeTexts.reset();
    // The forms in the order the readers write them: exFAT's FAT date and
    // time, NTFS's file time (with or without the index-record mark), none.
    const auto fatDate = decimal<std::uint16_t>(texts.date);
    const auto fatTime = decimal<std::uint32_t>(texts.time);
    const auto windows = decimal<std::uint64_t>(texts.dateTime);
    const bool marked = texts.date == kIndexRecordMark;
    const auto exfatTime = [&] { return exfat::exfatDriver().timeFromFields(*fatDate, *fatTime); };
    // The mark "1" also parses as a FAT date, but an NTFS record's empty time text does not parse,
    // which keeps it out of this branch.
    if (fatDate && fatTime) {
        record.modified = exfatTime();
        record.fromIndexRecord = false;
        if (typedTexts(record.modified, false) == texts) return;
    }
    record.modified = windows ? FileTime::windowsTime(*windows) : FileTime{};
    record.fromIndexRecord = marked;
    // A "dateTime" of "007" reads as 7 and would be written as "7", so it fails this test and its
    // texts are kept.
    if (typedTexts(record.modified, marked) == texts) return;
    // Texts of another shape: the time is what can be read from them, the
    // texts themselves go back into a log as they came.
    if (!windows && fatDate && fatTime) record.modified = exfatTime();
    record.logTimeTexts = std::make_shared<const results::EntryTimeTexts>(std::move(texts));
}

}  // namespace salvage::fs
