#pragma once
// Builders for the save tests: a source image whose every byte is known from
// its sector and offset, and MFT records with chosen attributes.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace salvage::save::testing {

using Bytes = std::vector<std::uint8_t>;

inline std::uint8_t patternByte(std::uint64_t sector, std::size_t i) {
    return static_cast<std::uint8_t>((sector * 31 + i * 7 + 1) & 0xFF);
}

// The bytes a file of `size` holds when read from `sectors` in order.
inline Bytes expectedBytes(const std::vector<std::uint64_t>& sectors, std::uint64_t size) {
    Bytes out;
    for (std::uint64_t s : sectors) {
        for (std::size_t i = 0; i < 512 && out.size() < size; ++i) out.push_back(patternByte(s, i));
    }
    return out;
}

inline std::vector<std::uint64_t> range(std::uint64_t first, std::uint64_t count) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t s = first; s < first + count; ++s) out.push_back(s);
    return out;
}

inline void put32(Bytes& b, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void put16(Bytes& b, std::size_t off, std::uint16_t v) {
    b[off] = static_cast<std::uint8_t>(v);
    b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put64(Bytes& b, std::size_t off, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A 1024-byte MFT record with one data attribute built by `attribute` at 0x38,
// its sector ends protected by an update sequence.
inline Bytes mftRecord(const Bytes& attribute) {
    Bytes r(1024, 0);
    r[0] = 'F', r[1] = 'I', r[2] = 'L', r[3] = 'E';
    put16(r, 4, 0x30);  // update sequence offset
    put16(r, 6, 3);     // number + 2 sectors
    put16(r, 20, 0x38);
    put16(r, 22, 1);
    std::copy(attribute.begin(), attribute.end(), r.begin() + 0x38);
    put32(r, 0x38 + attribute.size(), 0xFFFFFFFF);
    // Sector ends hold the sequence number; the true bytes sit in the array.
    put16(r, 0x30, 0x0007);
    put16(r, 0x32, static_cast<std::uint16_t>(r[510] | (r[511] << 8)));
    put16(r, 0x34, static_cast<std::uint16_t>(r[1022] | (r[1023] << 8)));
    put16(r, 510, 0x0007);
    put16(r, 1022, 0x0007);
    return r;
}

inline Bytes residentData(const Bytes& content, std::uint32_t declaredLength = 0) {
    Bytes a(24 + ((content.size() + 7) / 8) * 8, 0);
    put32(a, 0, 0x80);
    put32(a, 4, static_cast<std::uint32_t>(a.size()));
    put32(a, 16, declaredLength ? declaredLength : static_cast<std::uint32_t>(content.size()));
    put16(a, 20, 24);
    std::copy(content.begin(), content.end(), a.begin() + 24);
    return a;
}

inline Bytes nonResidentData(const Bytes& runList, std::uint64_t dataSize) {
    Bytes a(64 + ((runList.size() + 8) / 8) * 8, 0);
    put32(a, 0, 0x80);
    put32(a, 4, static_cast<std::uint32_t>(a.size()));
    a[8] = 1;
    put16(a, 32, 64);
    put64(a, 48, dataSize);
    std::copy(runList.begin(), runList.end(), a.begin() + 64);
    return a;
}

// A resident unnamed file-name attribute of one name space.
inline Bytes fileNameAttribute(const std::u16string& name, std::uint8_t nameSpace, std::uint32_t parent) {
    Bytes a(24 + ((66 + 2 * name.size() + 7) / 8) * 8, 0);
    put32(a, 0, 0x30);
    put32(a, 4, static_cast<std::uint32_t>(a.size()));
    put32(a, 16, static_cast<std::uint32_t>(66 + 2 * name.size()));
    put16(a, 20, 24);
    put32(a, 24, parent);
    a[24 + 64] = static_cast<std::uint8_t>(name.size());
    a[24 + 65] = nameSpace;
    for (std::size_t i = 0; i < name.size(); ++i) put16(a, 24 + 66 + 2 * i, name[i]);
    return a;
}

inline Bytes concat(const Bytes& a, const Bytes& b) {
    Bytes out(a);
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

}  // namespace salvage::save::testing
