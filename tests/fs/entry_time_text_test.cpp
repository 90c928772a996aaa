// Recorded times as the moments saved files take and as the texts lists
// show and scanning logs store: exFAT stamps with their 10 ms increment and
// UTC offset, NTFS file times to the 100 ns, and the folder times of the
// results tree.

#include "fs/entry_time_text.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "fs/time_fields.h"

namespace salvage::fs {
namespace {

constexpr std::uint16_t packDate(unsigned year, unsigned month, unsigned day) {
    return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
constexpr std::uint16_t packTime(unsigned h, unsigned m, unsigned s) {
    return static_cast<std::uint16_t>((h << 11) | (m << 5) | (s / 2));
}

// Sets this machine's zone for one test, and puts the old one back.
class InZone {
public:
    explicit InZone(const char* zone) {
        if (const char* saved = std::getenv("TZ")) saved_ = saved;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~InZone() {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    InZone(const InZone&) = delete;
    InZone& operator=(const InZone&) = delete;

private:
    std::optional<std::string> saved_;
};

// 1,700,000,000 s since 1970 is 2023-11-14 22:13:20 UTC.
constexpr std::int64_t kMoment = 1700000000;

TEST(ExfatStamp, MomentsAndListedTextsOfEveryOffsetAndIncrement) {
    // Three hours east of UTC: a stamp read as local time is not one read at
    // offset 0.
    const InZone zone("XST-3");
    struct Case {
        const char* what;
        FileTime time;
        std::optional<TimeInstant> moment;
        const char* date;
        const char* shownTime;
    };
    const std::uint16_t day = packDate(2023, 11, 14), nextDay = packDate(2023, 11, 15);
    const Case cases[] = {
        {"offset 0, recorded", FileTime::exfat(day, packTime(22, 13, 20), 0, 0x80), TimeInstant{kMoment, 0},
         "14-NOV-2023", "22:13:20"},
        {"+5:30 (22 intervals)", FileTime::exfat(nextDay, packTime(3, 43, 20), 0, 0x96), TimeInstant{kMoment, 0},
         "15-NOV-2023", "03:43:20"},
        {"-5:00 (-20 intervals)", FileTime::exfat(day, packTime(17, 13, 20), 0, 0xEC), TimeInstant{kMoment, 0},
         "14-NOV-2023", "17:13:20"},
        {"-16:00, the most negative", FileTime::exfat(day, packTime(6, 13, 20), 0, 0xC0), TimeInstant{kMoment, 0},
         "14-NOV-2023", "06:13:20"},
        {"+15:45, the most positive", FileTime::exfat(nextDay, packTime(13, 58, 20), 0, 0xBF), TimeInstant{kMoment, 0},
         "15-NOV-2023", "13:58:20"},
        {"no offset: this machine's zone", FileTime::exfat(day, packTime(22, 13, 20), 0, 0x00),
         TimeInstant{kMoment - 3 * 3600, 0}, "14-NOV-2023", "22:13:20"},
        {"bits without the valid bit are no offset", FileTime::exfat(day, packTime(22, 13, 20), 0, 0x16),
         TimeInstant{kMoment - 3 * 3600, 0}, "14-NOV-2023", "22:13:20"},
        {"10 ms 100: the odd second", FileTime::exfat(day, packTime(22, 13, 20), 100, 0x80),
         TimeInstant{kMoment + 1, 0}, "14-NOV-2023", "22:13:21"},
        {"10 ms 57", FileTime::exfat(day, packTime(22, 13, 20), 57, 0x80), TimeInstant{kMoment, 570'000'000},
         "14-NOV-2023", "22:13:20"},
        {"10 ms 199, the largest", FileTime::exfat(day, packTime(22, 13, 58), 199, 0x80),
         TimeInstant{kMoment + 39, 990'000'000}, "14-NOV-2023", "22:13:59"},
        {"10 ms 200 is no increment", FileTime::exfat(day, packTime(22, 13, 20), 200, 0x80), TimeInstant{kMoment, 0},
         "14-NOV-2023", "22:13:20"},
        {"10 ms 255 is no increment", FileTime::exfat(day, packTime(22, 13, 20), 255, 0x80), TimeInstant{kMoment, 0},
         "14-NOV-2023", "22:13:20"},
        {"increment and offset together", FileTime::exfat(nextDay, packTime(3, 43, 20), 157, 0x96),
         TimeInstant{kMoment + 1, 570'000'000}, "15-NOV-2023", "03:43:21"},
        {"an increment across midnight stays on its day", FileTime::exfat(day, packTime(23, 59, 58), 150, 0x80),
         TimeInstant{kMoment + 6399, 500'000'000}, "14-NOV-2023", "23:59:59"},
        {"a FAT stamp: local time, 2 s steps", FileTime::fat(day, packTime(22, 13, 20)),
         TimeInstant{kMoment - 3 * 3600, 0}, "14-NOV-2023", "22:13:20"},
        {"no date recorded", FileTime::exfat(0, packTime(22, 13, 20), 0, 0x96), std::nullopt, nullptr, "22:13:20"},
        {"30 February", FileTime::exfat(packDate(2023, 2, 30), 0, 0, 0x96), std::nullopt, "30-FEB-2023", "00:00:00"},
        {"hour 24", FileTime::exfat(day, packTime(24, 0, 0), 0, 0x80), std::nullopt, "14-NOV-2023", "24:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fileTimeInstant(c.time), c.moment);
        const ListedTime listed = listedTime(c.time);
        if (c.date) {
            EXPECT_EQ(listed.date, c.date);
        }
        EXPECT_EQ(listed.time, c.shownTime);
    }
}

TEST(ExfatStamp, UtcOffsetFields) {
    const std::pair<std::uint8_t, std::optional<int>> cases[] = {
        {0x80, 0},    {0x81, 15},  {0x96, 330},          {0xBF, 945},          {0xC0, -960},
        {0xEC, -300}, {0xFF, -15}, {0x00, std::nullopt}, {0x7F, std::nullopt}, {0x40, std::nullopt},
    };
    for (const auto& [field, minutes] : cases) EXPECT_EQ(utcOffsetMinutes(field), minutes) << int(field);
}

// A scanning log keeps an exFAT record's time in its texts: "dateTime" to
// the second, as the list shows it, and the two numbers of the whole stamp
// (the increment and the offset above the FAT time), so that a loaded
// record saves its file with the same time. A stamp with neither keeps the
// plain FAT time.
TEST(ExfatStamp, LogTextsKeepTheWholeStamp) {
    const std::uint16_t date = packDate(2023, 11, 15), time = packTime(3, 43, 20);
    struct Case {
        FileTime time;
        results::EntryTimeTexts texts;
    };
    const Case cases[] = {
        {FileTime::exfat(date, time, 157, 0x96),
         {"15-NOV-202303:43:21", std::to_string(date), std::to_string(time | 157u << 16 | 0x96u << 24)}},
        {FileTime::exfat(date, time, 0, 0xEC),
         {"15-NOV-202303:43:20", std::to_string(date), std::to_string(time | 0xECu << 24)}},
        {FileTime::exfat(date, time, 0, 0), {"15-NOV-202303:43:20", std::to_string(date), std::to_string(time)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.time);
        results::EntryRecord record;
        record.modified = c.time;
        EXPECT_EQ(entryTimeTexts(record), c.texts);
        results::EntryRecord loaded;
        setEntryTimeFromTexts(loaded, c.texts);
        EXPECT_EQ(loaded.modified, c.time);
        EXPECT_FALSE(loaded.logTimeTexts);
        EXPECT_EQ(fileTimeInstant(loaded.modified), fileTimeInstant(c.time));
    }
}

TEST(NtfsTime, MomentsToTheHundredNanoseconds) {
    // 133491969061234567 is 2024-01-08 14:15:06.1234567 UTC.
    EXPECT_EQ(fileTimeInstant(FileTime::windowsTime(133491969061234567ull)), (TimeInstant{1704723306, 123'456'700}));
    EXPECT_EQ(fileTimeInstant(FileTime::windowsTime(116444736000000000ull)), (TimeInstant{0, 0}));
    // Before 1970 the nanoseconds still count forwards from the second.
    EXPECT_EQ(fileTimeInstant(FileTime::windowsTime(1)), (TimeInstant{-11644473600, 100}));
    EXPECT_EQ(fileTimeInstant(FileTime::windowsTime(0)), std::nullopt);
    EXPECT_EQ(fileTimeInstant(FileTime{}), std::nullopt);
    const ListedTime listed = listedTime(FileTime::windowsTime(133491969061234567ull));
    EXPECT_EQ(listed.date, "08-JAN-2024");
    EXPECT_EQ(listed.time, "14:15:06");
}

// The two numbers a time travels in (folders of the results tree, exFAT
// times in a scanning log) give back the time, each file system its own
// way; FAT folders keep their plain date and time.
TEST(TimeFields, TheTwoNumbersOfEachFileSystem) {
    const FileTime exfat = FileTime::exfat(packDate(2023, 11, 15), packTime(3, 43, 20), 157, 0x96);
    const TimeFields e = timeFields(exfat);
    EXPECT_EQ(e.date, packDate(2023, 11, 15));
    EXPECT_EQ(e.time & 0xFFFF, packTime(3, 43, 20));
    EXPECT_EQ(timeFromFields(FileSystemKind::Exfat, e.date, e.time), exfat);

    const FileTime ntfs = FileTime::windowsTime(133491969061234567ull);
    const TimeFields n = timeFields(ntfs);
    EXPECT_EQ(n.date, 133491969061234567ull);
    EXPECT_EQ(n.time, 0u);
    EXPECT_EQ(timeFromFields(FileSystemKind::Ntfs, n.date, n.time), ntfs);

    const FileTime fat = FileTime::fat(packDate(2020, 1, 2), packTime(3, 4, 6));
    const TimeFields f = timeFields(fat);
    EXPECT_EQ(f.date, packDate(2020, 1, 2));
    EXPECT_EQ(f.time, packTime(3, 4, 6));
    for (const FileSystemKind kind : {FileSystemKind::Fat16, FileSystemKind::Fat32})
        EXPECT_EQ(timeFromFields(kind, f.date, f.time), fat);
}

}  // namespace
}  // namespace salvage::fs
