#include "fs/ntfs/file_time.h"

#include <ctime>

#include <gtest/gtest.h>

namespace salvage::fs::ntfs {
namespace {

TEST(NtfsFileTime, FormatsUtc) {
    struct Case {
        std::uint64_t value;
        const char* date;
        const char* time;
    };
    const Case cases[] = {
        {116444736000000000ull, "01-JAN-1970", "00:00:00"},
        {133491969060000000ull, "08-JAN-2024", "14:15:06"},
        {1, "01-JAN-1601", "00:00:00"},
        {0xFFFFFFFFFFFFFFFFull, "28-MAY-60056", "05:36:10"},
    };
    for (const Case& c : cases) {
        const FileTimeText t = formatFileTime(c.value);
        EXPECT_EQ(t.date, c.date) << c.value;
        EXPECT_EQ(t.time, c.time) << c.value;
    }
}

TEST(NtfsFileTime, ZeroIsNow) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char expected[32];
    std::strftime(expected, sizeof expected, "%d-%b-%Y", &local);
    std::string upper(expected);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const FileTimeText t = formatFileTime(0);
    EXPECT_EQ(t.date, upper);
    EXPECT_EQ(t.time.size(), 8u);
}

}  // namespace
}  // namespace salvage::fs::ntfs
