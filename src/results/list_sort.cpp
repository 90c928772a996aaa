#include "results/list_sort.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

namespace salvage::results {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::optional<long long> asInteger(std::string_view s) {
    s = trim(s);
    if (s.empty()) return std::nullopt;
    long long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> asNumber(std::string_view s) {
    s = trim(s);
    if (s.empty()) return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<int> twoOrFourDigits(std::string_view s, std::size_t digits) {
    if (s.size() != digits) return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// "DD-MON-YYYY" -> YYYYMMDD.
std::optional<std::int64_t> asDate(std::string_view s) {
    static constexpr std::string_view kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    if (s.size() != 11 || s[2] != '-' || s[6] != '-') return std::nullopt;
    auto day = twoOrFourDigits(s.substr(0, 2), 2);
    auto year = twoOrFourDigits(s.substr(7, 4), 4);
    if (!day || !year) return std::nullopt;
    std::string month(s.substr(3, 3));
    for (auto& c : month) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int m = 0; m < 12; ++m)
        if (kMonths[m] == month) return static_cast<std::int64_t>(*year) * 10000 + (m + 1) * 100 + *day;
    return std::nullopt;
}

// "HH:MM:SS" -> seconds of the day.
std::optional<std::int64_t> asTime(std::string_view s) {
    if (s.size() != 8 || s[2] != ':' || s[5] != ':') return std::nullopt;
    auto h = twoOrFourDigits(s.substr(0, 2), 2), m = twoOrFourDigits(s.substr(3, 2), 2),
         sec = twoOrFourDigits(s.substr(6, 2), 2);
    if (!h || !m || !sec || *h > 23 || *m > 59 || *sec > 59) return std::nullopt;
    return *h * 3600 + *m * 60 + *sec;
}

std::optional<std::int64_t> asDateTime(std::string_view s) {
    s = trim(s);
    if (auto d = asDate(s)) return *d * 100000;
    if (auto t = asTime(s)) return *t;
    auto space = s.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    auto d = asDate(s.substr(0, space));
    auto t = asTime(trim(s.substr(space + 1)));
    if (!d || !t) return std::nullopt;
    return *d * 100000 + *t;
}

template <typename T>
int order(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int compareListCells(std::string_view a, std::string_view b) {
    if (auto x = asInteger(a), y = asInteger(b); x && y) return order(*x, *y);
    if (auto x = asNumber(a), y = asNumber(b); x && y) return order(*x, *y);
    if (auto x = asDateTime(a), y = asDateTime(b); x && y) return order(*x, *y);
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace salvage::results
