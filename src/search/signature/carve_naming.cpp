/*
 * Turns a date and a camera model into the parts of a file name, and the date into a time stamp.
 * CarveOutput::placeDated builds the parts once with datedName, tries numberedName with rising
 * numbers until a name is free, then sets the file's times from timeOf.
 */
#include "search/signature/carve_naming.h"

#include <fmt/format.h>

#include <chrono>

namespace salvage::search::signature {

std::string safeNamePart(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (const char ch : raw) {
        const auto c = static_cast<unsigned char>(ch);
        char put = static_cast<char>(c);
        if (c < 0x20 || c >= 0x7F)
            put = '_';
        else if (std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
            put = '-';
        // Compares with what was already kept, after replacement: "EOS  80D/R." ends up as "EOS
        // 80D-R".
        if (put == ' ' && !out.empty() && out.back() == ' ') continue;
        if (put == '.' && !out.empty() && out.back() == '.') continue;
        out.push_back(put);
    }
    const auto trim = [](std::string& s) {
        const auto edge = [](char c) { return c == ' ' || c == '.'; };
        while (!s.empty() && edge(s.back())) s.pop_back();
        std::size_t first = 0;
        while (first < s.size() && edge(s[first])) ++first;
        s.erase(0, first);
    };
    // Trimmed before the cut, so that leading blanks do not use up the length, and again after it,
    // since the cut can leave a blank or dot at the end.
    trim(out);
    if (out.size() > kMaxModelChars) {
        out.resize(kMaxModelChars);
        trim(out);
    }
    return out;
}

DatedName datedName(const formats::MediaDate& d, std::string_view model, std::string_view typeKey) {
    DatedName name;
    name.folder = fmt::format("{:04}/{:04}-{:02}", d.year, d.year, d.month);
    name.stem = fmt::format("{:04}-{:02}-{:02}_{:02}-{:02}-{:02}", d.year, d.month, d.day, d.hour, d.minute, d.second);
    const std::string safe = safeNamePart(model);
    // Without a usable model the stem ends at the seconds, with no trailing "_".
    if (!safe.empty()) name.stem += "_" + safe;
    for (const char c : typeKey) name.extension.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return name;
}

std::string numberedName(const DatedName& name, unsigned n) {
    // 0 is treated as 1: both give the plain name.
    if (n <= 1) return name.stem + "." + name.extension;
    return fmt::format("{}_{}.{}", name.stem, n, name.extension);
}

std::time_t timeOf(const formats::MediaDate& d) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0: June 2019 is 119 and 5.
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = d.hour;
    tm.tm_min = d.minute;
    tm.tm_sec = d.second;
    if (d.utc) {
        // UTC without timegm, which not every C library has.
        const std::chrono::sys_days day = std::chrono::year{d.year} / std::chrono::month(static_cast<unsigned>(d.month)) /
                                          std::chrono::day(static_cast<unsigned>(d.day));
        // Whole days since 1970 plus the time of day: 1970-01-02 01:00:00 gives 86400 + 3600 =
        // 90000.
        return static_cast<std::time_t>(day.time_since_epoch().count()) * 86400 + d.hour * 3600 + d.minute * 60 +
               d.second;
    }
    // Lets mktime work out whether summer time applied on that date; the 0 from the initialisation
    // would claim it did not.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

}  // namespace salvage::search::signature
