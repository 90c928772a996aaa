#pragma once
// Byte builders for FAT directory entries and sectors, shared by the FAT tests.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace salvage::fs::test {

using Entry = std::array<std::uint8_t, 32>;
using Sector = std::array<std::uint8_t, 512>;

constexpr std::uint16_t fatDate(unsigned year, unsigned month, unsigned day) {
    return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
constexpr std::uint16_t fatTime(unsigned h, unsigned m, unsigned s) {
    return static_cast<std::uint16_t>((h << 11) | (m << 5) | (s / 2));
}

inline void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, static_cast<std::uint16_t>(v));
    put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

// An 8.3 entry; `name11` is the 11 raw name and extension bytes.
inline Entry shortEntry(const std::string& name11, std::uint8_t attr, std::uint32_t cluster, std::uint32_t size,
                        std::uint16_t date = fatDate(2020, 5, 17), std::uint16_t time = fatTime(10, 30, 44)) {
    Entry e{};
    std::memset(e.data(), ' ', 11);
    std::memcpy(e.data(), name11.data(), name11.size() < 11 ? name11.size() : 11);
    e[11] = attr;
    put16(e.data() + 20, static_cast<std::uint16_t>(cluster >> 16));
    put16(e.data() + 22, time);
    put16(e.data() + 24, date);
    put16(e.data() + 26, static_cast<std::uint16_t>(cluster));
    put32(e.data() + 28, size);
    return e;
}

inline Entry deletedShortEntry(const std::string& name11, std::uint8_t attr, std::uint32_t cluster, std::uint32_t size) {
    Entry e = shortEntry(name11, attr, cluster, size);
    e[0] = 0xE5;
    return e;
}

// Long-name parts for `name` (UTF-16 units) in disk order: last part first.
inline std::vector<Entry> longNameEntries(const std::u16string& name, bool deleted = false) {
    std::vector<char16_t> units(name.begin(), name.end());
    const std::size_t parts = (units.size() + 12) / 13;
    if (units.size() % 13 != 0) {
        units.push_back(0);
        while (units.size() % 13 != 0) units.push_back(0xFFFF);
    }
    static const std::size_t offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    std::vector<Entry> out;
    for (std::size_t p = parts; p >= 1; --p) {
        Entry e{};
        e[0] = static_cast<std::uint8_t>(p | (p == parts ? 0x40 : 0));
        if (deleted) e[0] = 0xE5;
        e[11] = 0x0F;
        for (std::size_t i = 0; i < 13; ++i) put16(e.data() + offsets[i], units[(p - 1) * 13 + i]);
        out.push_back(e);
    }
    return out;
}

// Lays entries into consecutive 512-byte sectors.
inline std::vector<Sector> layEntries(const std::vector<Entry>& entries, std::size_t sectorCount) {
    std::vector<Sector> sectors(sectorCount, Sector{});
    for (std::size_t i = 0; i < entries.size() && i < sectorCount * 16; ++i)
        std::memcpy(sectors[i / 16].data() + (i % 16) * 32, entries[i].data(), 32);
    return sectors;
}

inline std::vector<Entry> concat(std::vector<Entry> a, const std::vector<Entry>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace salvage::fs::test
