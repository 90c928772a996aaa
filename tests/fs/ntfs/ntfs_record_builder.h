#pragma once
// Builds 1024-byte MFT file records byte by byte for the NTFS tests.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace salvage::test {

class NtfsRecordBuilder {
public:
    static constexpr std::size_t kSize = 1024;

    explicit NtfsRecordBuilder(std::uint8_t flags = 1) {
        bytes_.fill(0);
        const char* sig = "FILE";
        for (int i = 0; i < 4; ++i) bytes_[i] = static_cast<std::uint8_t>(sig[i]);
        put16(4, 48);   // update sequence at 48
        put16(6, 3);    // number + two sector entries
        put16(20, 56);  // first attribute
        put16(22, flags);
        put16(48, 0x0001);  // update sequence number
        put16(50, 0xA1A2);  // true end of sector 0, as the fixed record keeps it
        put16(52, 0xB1B2);  // true end of sector 1
        put16(510, 0xA1A2);
        put16(1022, 0xB1B2);
        next_ = 56;
        terminate();
    }

    // A resident standard information attribute of `valueLength` bytes (48
    // in the oldest layout): creation time at 0, modification time at 8, the
    // record's change time and the access time at 16 and 24.
    NtfsRecordBuilder& standardInformation(std::uint64_t created, std::uint64_t modified,
                                           std::uint32_t valueLength = 48) {
        const std::size_t length = align8(24 + valueLength);
        const std::size_t a = begin(0x10, length);
        put32(a + 16, valueLength);
        put16(a + 20, 24);
        if (valueLength >= 8) put64(a + 24, created);
        if (valueLength >= 16) put64(a + 32, modified);
        if (valueLength >= 32) {
            put64(a + 40, modified + 5);
            put64(a + 48, modified + 6);
        }
        return finish(length);
    }

    // An unnamed file-name attribute.
    NtfsRecordBuilder& fileName(std::uint8_t nameSpace, const std::u16string& name, std::uint64_t parent,
                                std::uint64_t created = 0, std::uint64_t dataSize = 0, std::uint64_t modified = 0) {
        const std::size_t valueLength = 66 + 2 * name.size();
        const std::size_t length = align8(24 + valueLength);
        const std::size_t a = begin(0x30, length);
        put32(a + 16, static_cast<std::uint32_t>(valueLength));
        put16(a + 20, 24);
        const std::size_t v = a + 24;
        put32(v + 0, static_cast<std::uint32_t>(parent));  // record number, 48 bits
        put16(v + 4, static_cast<std::uint16_t>(parent >> 32));
        put16(v + 6, 1);  // sequence number of the parent reference
        put64(v + 8, created);
        put64(v + 16, modified);
        put64(v + 48, dataSize);
        bytes_[v + 64] = static_cast<std::uint8_t>(name.size());
        bytes_[v + 65] = nameSpace;
        for (std::size_t i = 0; i < name.size(); ++i) put16(v + 66 + 2 * i, name[i]);
        return finish(length);
    }

    NtfsRecordBuilder& residentData(const std::string& content, std::uint8_t nameLength = 0) {
        const std::size_t length = align8(24 + 2 * nameLength + content.size());
        const std::size_t a = begin(0x80, length);
        bytes_[a + 9] = nameLength;
        put32(a + 16, static_cast<std::uint32_t>(content.size()));
        put16(a + 20, static_cast<std::uint16_t>(24 + 2 * nameLength));
        for (std::size_t i = 0; i < content.size(); ++i) bytes_[a + 24 + 2 * nameLength + i] = content[i];
        return finish(length);
    }

    // A non-resident attribute whose run list follows its 64-byte header.
    NtfsRecordBuilder& nonResident(std::uint32_t type, std::uint64_t dataSize, const std::vector<std::uint8_t>& runs) {
        const std::size_t length = align8(64 + runs.size() + 1);
        const std::size_t a = begin(type, length);
        bytes_[a + 8] = 1;
        put16(a + 32, 64);
        put64(a + 48, dataSize);
        for (std::size_t i = 0; i < runs.size(); ++i) bytes_[a + 64 + i] = runs[i];
        return finish(length);
    }

    // A resident attribute list naming the records that hold data attributes.
    NtfsRecordBuilder& attributeList(const std::vector<std::uint32_t>& dataRecords) {
        const std::size_t valueLength = 32 * dataRecords.size();
        const std::size_t length = 24 + valueLength;
        const std::size_t a = begin(0x20, length);
        put32(a + 16, static_cast<std::uint32_t>(valueLength));
        put16(a + 20, 24);
        for (std::size_t i = 0; i < dataRecords.size(); ++i) {
            const std::size_t e = a + 24 + 32 * i;
            put32(e, 0x80);
            put16(e + 4, 32);
            put32(e + 16, dataRecords[i]);
        }
        return finish(length);
    }

    // Moves the true sector-end bytes into the update sequence, as a disk holds them.
    std::array<std::uint8_t, kSize> onDisk() const {
        auto out = bytes_;
        put16(out, 510, 0x0001);
        put16(out, 1022, 0x0001);
        return out;
    }
    // The record as a reader sees it after fixups.
    const std::array<std::uint8_t, kSize>& fixed() const { return bytes_; }
    std::array<std::uint8_t, kSize>& raw() { return bytes_; }

    void put16(std::size_t off, std::uint16_t v) { put16(bytes_, off, v); }
    void put32(std::size_t off, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void put64(std::size_t off, std::uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes_[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }

private:
    static std::size_t align8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }
    static void put16(std::array<std::uint8_t, kSize>& b, std::size_t off, std::uint16_t v) {
        b[off] = static_cast<std::uint8_t>(v);
        b[off + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    std::size_t begin(std::uint32_t type, std::size_t length) {
        put32(next_, type);
        put32(next_ + 4, static_cast<std::uint32_t>(length));
        return next_;
    }
    NtfsRecordBuilder& finish(std::size_t length) {
        next_ += length;
        terminate();
        return *this;
    }
    void terminate() { put32(next_, 0xFFFFFFFF); }

    std::array<std::uint8_t, kSize> bytes_{};
    std::size_t next_ = 0;
};

}  // namespace salvage::test
