// OLE2 compound files (DOC, XLS, PPT): sectors of 512 or 4096 bytes after a
// header sector, allocated by a FAT whose own sectors the header (109 of them)
// and the DIFAT chain list. The file holds every sector up to the highest one
// in use: its length is (highest used sector + 2) x sector size. The names of
// the root storage's streams tell the document type.

#include <vector>

#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {

namespace {

constexpr std::string_view kSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kMaxRegular = 0xFFFFFFFA;  // higher values are markers
constexpr std::uint32_t kFatMarker = 0xFFFFFFFC;   // DIFAT, FAT, end of chain, free
constexpr std::size_t kHeaderDifat = 109;
// Directory sectors read for the stream names.
constexpr int kMaxDirectorySectors = 64;

class Compound {
public:
    Compound(ByteReader& r, std::uint32_t shift) : r_(r), size_(std::uint64_t{1} << shift) {}

    std::uint64_t sectorSize() const { return size_; }
    std::uint64_t offsetOf(std::uint32_t sector) const { return (std::uint64_t{sector} + 1) * size_; }
    std::uint32_t perSector() const { return static_cast<std::uint32_t>(size_ / 4); }

    std::optional<std::uint32_t> entry(std::uint32_t sector, std::uint32_t index) {
        return r_.le32(offsetOf(sector) + 4 * std::uint64_t{index});
    }

    // The FAT's sectors: the header's list, then the DIFAT chain's. Each DIFAT
    // sector is counted towards the highest sector in use.
    bool collectFat(std::span<const std::uint8_t> header, std::uint32_t fatCount, std::uint32_t difat,
                    std::uint32_t difatCount) {
        for (std::size_t i = 0; i < kHeaderDifat && fat_.size() < fatCount; ++i) {
            const std::uint32_t s = loadLe32(header.data() + 0x4C + 4 * i);
            if (s > kMaxRegular) break;
            fat_.push_back(s);
        }
        std::uint32_t sector = difat;
        // Each DIFAT sector lists at least one FAT sector, so a chain longer
        // than the FAT is a loop.
        for (std::uint32_t n = 0; n < difatCount && n < fatCount && fat_.size() < fatCount; ++n) {
            if (sector > kMaxRegular) return false;
            highest_ = std::max(highest_, sector);
            const std::size_t before = fat_.size();
            for (std::uint32_t i = 0; i + 1 < perSector() && fat_.size() < fatCount; ++i) {
                const auto s = entry(sector, i);
                if (!s) return false;
                if (*s > kMaxRegular) break;
                fat_.push_back(*s);
            }
            if (fat_.size() == before) return false;
            const auto next = entry(sector, perSector() - 1);
            if (!next) return false;
            sector = *next;
        }
        return fat_.size() == fatCount;
    }

    // The highest sector whose FAT entry is in use, and every FAT sector.
    // Each entry must be a marker or a sector the FAT covers: a FAT sector
    // that holds anything else is not this file's.
    bool scanFat() {
        const std::uint64_t bytes = size_;
        const std::uint64_t covered = fat_.size() * std::uint64_t{perSector()};
        // A sector follows at most one other: zeroed FAT sectors, which would
        // send many chains to sector 0, are not a FAT.
        int toSectorZero = 0;
        for (std::size_t k = 0; k < fat_.size(); ++k) {
            const std::uint32_t s = fat_[k];
            highest_ = std::max(highest_, s);
            const auto b = r_.bytes(offsetOf(s), static_cast<std::size_t>(bytes));
            if (b.empty()) return false;
            for (std::uint32_t i = 0; i < perSector(); ++i) {
                const std::uint32_t v = loadLe32(b.data() + 4 * std::uint64_t{i});
                if (v == kFree) continue;
                if (v == 0 && ++toSectorZero > 1) return false;
                if (v <= kMaxRegular && v >= covered) return false;
                if (v > kMaxRegular && v < kFatMarker) return false;  // 0xFFFFFFFB: no such marker
                highest_ = std::max<std::uint32_t>(highest_, static_cast<std::uint32_t>(k * perSector() + i));
            }
        }
        return true;
    }

    std::optional<std::uint32_t> next(std::uint32_t sector) {
        const std::uint32_t k = sector / perSector();
        if (k >= fat_.size()) return std::nullopt;
        return entry(fat_[k], sector % perSector());
    }

    std::uint32_t highest() const { return highest_; }

private:
    ByteReader& r_;
    std::uint64_t size_;
    std::vector<std::uint32_t> fat_;
    std::uint32_t highest_ = 0;
};

bool nameIs(std::span<const std::uint8_t> entry, std::string_view name) {
    // Name: UTF-16LE at 0, its length in bytes with the terminator at 0x40.
    const std::uint16_t length = loadLe16(entry.data() + 0x40);
    if (length != 2 * (name.size() + 1)) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (entry[2 * i] != static_cast<std::uint8_t>(name[i]) || entry[2 * i + 1] != 0) return false;
    return true;
}

std::string documentType(ByteReader& r, Compound& c, std::uint32_t firstDirectory) {
    std::uint32_t sector = firstDirectory;
    for (int n = 0; n < kMaxDirectorySectors && sector <= kMaxRegular; ++n) {
        for (std::uint64_t at = 0; at + 128 <= c.sectorSize(); at += 128) {
            const auto e = r.bytes(c.offsetOf(sector) + at, 128);
            if (e.empty()) return {};
            if (nameIs(e, "WordDocument")) return "DOC";
            if (nameIs(e, "Workbook") || nameIs(e, "Book")) return "XLS";
            if (nameIs(e, "PowerPoint Document")) return "PPT";
        }
        const auto next = c.next(sector);
        if (!next || *next == sector) return {};
        sector = *next;
    }
    return {};
}

}  // namespace

FileEnd ole2End(ByteReader& r) {
    const auto h = r.bytes(0, 512);
    if (h.empty()) return unknownEnd();
    if (std::string_view(reinterpret_cast<const char*>(h.data()), 8) != kSignature) return notAFile();
    // Byte order mark @0x1C, major version @0x1A (3: 512-byte sectors, 4:
    // 4096), sector shift @0x1E, mini sector shift @0x20, FAT sector count
    // @0x2C, first directory sector @0x30, mini stream cutoff @0x38, first
    // DIFAT sector @0x44 and DIFAT sector count @0x48.
    const std::uint16_t major = loadLe16(h.data() + 0x1A);
    const std::uint16_t shift = loadLe16(h.data() + 0x1E);
    if (loadLe16(h.data() + 0x1C) != 0xFFFE || loadLe16(h.data() + 0x20) != 6 ||
        !((major == 3 && shift == 9) || (major == 4 && shift == 12)))
        return notAFile();
    const std::uint32_t fatCount = loadLe32(h.data() + 0x2C);
    const std::uint32_t firstDirectory = loadLe32(h.data() + 0x30);
    const std::uint32_t difat = loadLe32(h.data() + 0x44);
    const std::uint32_t difatCount = loadLe32(h.data() + 0x48);
    if (fatCount == 0) return notAFile();
    Compound c(r, shift);
    // Every FAT sector maps perSector() sectors: more FAT than the limit can
    // hold sectors for is no file of this size.
    if (std::uint64_t{fatCount} * c.sectorSize() > r.limit()) return unknownEnd();
    const std::vector<std::uint8_t> header(h.begin(), h.end());
    if (!c.collectFat(header, fatCount, difat, difatCount) || !c.scanFat()) return unknownEnd();
    std::string refined = documentType(r, c, firstDirectory);
    const std::uint64_t length = (std::uint64_t{c.highest()} + 2) * c.sectorSize();
    if (!r.within(length, 0)) return FileEnd{EndVerdict::Unknown, 0, std::move(refined)};
    return endsAt(length, std::move(refined));
}

}  // namespace salvage::formats
