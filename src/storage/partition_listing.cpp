#include "storage/partition_listing.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "common/bytes.h"
#include "storage/boot_recognition.h"
#include "storage/partition_table.h"

namespace salvage::storage {

namespace {

using Sector = std::array<std::uint8_t, kSectorSize>;

// Fixed GPT entry array when the header cannot be trusted: sectors 2 to 33,
// 128 entries of 128 bytes.
constexpr std::uint64_t kFixedGptFirstSector = 2;
constexpr std::uint32_t kFixedGptEntries = 128;
// A header may claim any count; no real table holds more than this.
constexpr std::uint32_t kMaxGptEntries = 16384;
// MBR type of the single entry that protects a GPT disk.
constexpr std::uint8_t kProtectiveType = 0xEE;

class Lister {
public:
    Lister(const SectorRead& read, std::uint64_t total, std::uint32_t capacity, std::uint32_t sectorBytes)
        : read_(read),
          total_(total),
          capacity_(capacity),
          units_(std::max<std::uint32_t>(sectorBytes / kSectorSize, 1)) {}

    std::vector<ListedPartition> run() {
        Sector mbr{};
        if (!readSector(0, mbr) || !hasBootSignature(mbr)) return {};
        const auto entries = parseMbrEntries(mbr);
        bool extendedPending = false;
        std::uint64_t extendedBase = 0;
        for (const MbrEntry& e : entries) {
            if (full()) break;
            if (e.type == 0 || e.count == 0) continue;
            Sector first{};
            if (e.type == kProtectiveType && units_ == 1) findGptSectorSize(e, first);
            const std::uint64_t start = units(e.start);
            if (start >= total_) return std::move(out_);
            // The protective entry of a GPT disk starts at sector 1 and spans
            // the disk: the tail rule would hide every GPT disk below 12 MiB.
            // Nor does it hide a partition that runs past the disk's end: a
            // source cut short (an image whose copying stopped) still holds
            // its first part.
            const bool runsPast = start + units(e.count) > total_;
            if (e.type != kProtectiveType && !runsPast && total_ - start < kPrimaryTailSectors)
                return std::move(out_);
            readSector(start, first);
            const BootKind kind = recognizeBootSector(first, e.type, TableContext::Primary);
            if (kind == BootKind::GptHeader) {
                listGpt(e.start, first);
                break;
            }
            if (isExtendedType(e.type) && !isFileSystem(kind)) {
                extendedPending = true;
                extendedBase = start;
                continue;
            }
            if (!isFileSystem(kind)) continue;
            add(kind, start, start + units(e.count), PartitionOrigin::Primary);
        }
        if (extendedPending) listExtendedChain(extendedBase);
        return std::move(out_);
    }

private:
    bool full() const { return out_.size() >= capacity_; }

    // Table sectors (LBAs) in the 512-byte units every read counts in.
    std::uint64_t units(std::uint64_t lba) const { return lba * units_; }

    // An image file does not say its sector size. A GPT disk of 4096-byte
    // sectors keeps its header at byte 4096, where LBA 1 lies: when the
    // protective entry's LBA 1 holds no header at 512 but does at 4096, the
    // table counts 4096-byte sectors.
    void findGptSectorSize(const MbrEntry& e, Sector& scratch) {
        if (e.start != 1) return;
        readSector(1, scratch);
        if (recognizeBootSector(scratch, e.type, TableContext::Primary) == BootKind::GptHeader) return;
        readSector(8, scratch);
        if (recognizeBootSector(scratch, e.type, TableContext::Primary) == BootKind::GptHeader) units_ = 8;
    }

    // The buffer is cleared first so that a failed read leaves no older sector
    // behind to be recognised.
    bool readSector(std::uint64_t n, Sector& s) {
        s.fill(0);
        return read_(n, std::span<std::uint8_t, kSectorSize>(s));
    }

    // `end` is one past the last sector, or for GPT the last sector; either
    // way it is cut to the disk, whose sectors past the end hold nothing a
    // search could read.
    void add(BootKind kind, std::uint64_t start, std::uint64_t end, PartitionOrigin origin) {
        ListedPartition p;
        p.fileSystem = std::string(bootKindName(kind));
        p.startSector = start;
        p.endSector = end;
        p.origin = origin;
        const std::uint64_t diskEnd = origin == PartitionOrigin::Gpt ? total_ - 1 : total_;
        if (end > diskEnd) {
            p.tableEndSector = end;
            p.endSector = diskEnd;
        }
        out_.push_back(std::move(p));
    }

    void listExtendedChain(std::uint64_t base) {
        std::unordered_set<std::uint64_t> visited;
        std::uint64_t link = 0;
        bool pending = true;
        while (pending && !full()) {
            pending = false;
            const std::uint64_t recordSector = base + units(link);
            if (!visited.insert(recordSector).second) return;  // the chain loops
            Sector record{};
            if (!readSector(recordSector, record)) return;
            const auto entries = parseMbrEntries(record);
            for (std::size_t i = 0; i < 2 && !full(); ++i) {
                const MbrEntry& e = entries[i];
                if (units(e.start) > total_ || e.type == 0 || e.count == 0) continue;
                if (isExtendedType(e.type)) {
                    link = e.start;
                    pending = true;
                    continue;
                }
                const std::uint64_t start = units(e.start) + recordSector;
                if (start >= total_) continue;  // nothing of it lies on the disk
                Sector first{};
                readSector(start, first);
                const BootKind kind = recognizeBootSector(first, e.type, TableContext::ExtendedChain);
                if (!isFileSystem(kind)) continue;
                add(kind, start, start + units(e.count), PartitionOrigin::Logical);
            }
        }
    }

    void listGpt(std::uint64_t headerLba, const Sector& headerSector) {
        std::uint64_t entriesLba = kFixedGptFirstSector;
        std::uint32_t count = kFixedGptEntries;
        std::uint32_t size = 128;
        // The header counts in the table's own sectors.
        if (auto h = parseGptHeader(headerSector, headerLba, total_ / units_)) {
            entriesLba = h->entriesLba;
            count = std::min(h->entryCount, kMaxGptEntries);
            size = h->entrySize;
        }
        // Entries never straddle a 512-byte unit: 512 is a multiple of
        // every accepted entry size.
        const std::uint64_t firstByte = units(entriesLba) * kSectorSize;
        Sector entrySector{};
        std::uint64_t loaded = ~std::uint64_t{0};
        for (std::uint32_t i = 0; i < count && !full(); ++i) {
            const std::uint64_t byte = firstByte + std::uint64_t{i} * size;
            const std::uint64_t sectorNumber = byte / kSectorSize;
            if (sectorNumber != loaded) {
                if (!readSector(sectorNumber, entrySector)) return;
                loaded = sectorNumber;
            }
            const std::size_t at = static_cast<std::size_t>(byte % kSectorSize);
            const auto entry = parseGptEntry(ByteSpan(entrySector.data() + at, size));
            if (!entry) return;
            if (entry->typeGuid == kMicrosoftReservedGuid) continue;
            if (entry->lastLba == 0) return;
            const std::uint64_t firstUnit = units(entry->firstLba);
            if (entry->firstLba > entry->lastLba || firstUnit >= total_) continue;  // damaged entry
            Sector first{};
            if (!readSector(firstUnit, first)) continue;
            const BootKind kind = recognizeBootSignature(first);
            if (!isFileSystem(kind)) continue;
            // The last 512-byte unit of the entry's last sector.
            add(kind, firstUnit, units(entry->lastLba) + units_ - 1, PartitionOrigin::Gpt);
        }
    }

    const SectorRead& read_;
    std::uint64_t total_;
    std::uint32_t capacity_;
    std::uint32_t units_;  // 512-byte units per table sector
    std::vector<ListedPartition> out_;
};

}  // namespace

std::vector<ListedPartition> listPartitions(const SectorRead& read, std::uint64_t totalSectors,
                                            std::uint32_t capacity, std::uint32_t sectorBytes) {
    return Lister(read, totalSectors, capacity, sectorBytes).run();
}

bool wantsFatParams(const ListedPartition& p) {
    return p.origin != PartitionOrigin::Gpt && p.fileSystem.rfind("FAT", 0) == 0;
}

}  // namespace salvage::storage
