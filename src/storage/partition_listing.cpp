#include "storage/partition_listing.h"

#include <array>
#include <unordered_set>

#include "storage/boot_recognition.h"
#include "storage/partition_table.h"

namespace salvage::storage {

namespace {

using Sector = std::array<std::uint8_t, 512>;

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
    Lister(const SectorRead& read, std::uint64_t total, std::uint32_t capacity)
        : read_(read), total_(total), capacity_(capacity) {}

    std::vector<ListedPartition> run() {
        Sector mbr{};
        if (!readSector(0, mbr) || !hasBootSignature(mbr)) return {};
        const auto entries = parseMbrEntries(mbr);
        bool extendedPending = false;
        std::uint64_t extendedBase = 0;
        for (const MbrEntry& e : entries) {
            if (full()) break;
            if (e.type == 0 || e.count == 0) continue;
            if (e.start >= total_) return std::move(out_);
            // The protective entry of a GPT disk starts at sector 1 and spans
            // the disk: the tail rule would hide every GPT disk below 12 MiB.
            if (e.type != kProtectiveType && total_ - e.start < kPrimaryTailSectors) return std::move(out_);
            Sector first{};
            readSector(e.start, first);
            const BootKind kind = recognizeBootSector(first, e.type, TableContext::Primary);
            if (kind == BootKind::GptHeader) {
                listGpt(e.start, first);
                break;
            }
            if (isExtendedType(e.type) && !isFileSystem(kind)) {
                extendedPending = true;
                extendedBase = e.start;
                continue;
            }
            if (!isFileSystem(kind)) continue;
            add(kind, e.start, std::uint64_t{e.start} + e.count, PartitionOrigin::Primary);
        }
        if (extendedPending) listExtendedChain(extendedBase);
        return std::move(out_);
    }

private:
    bool full() const { return out_.size() >= capacity_; }

    // The buffer is cleared first so that a failed read leaves no older sector
    // behind to be recognised.
    bool readSector(std::uint64_t n, Sector& s) {
        s.fill(0);
        return read_(n, std::span<std::uint8_t, 512>(s));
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
            const std::uint64_t recordSector = base + link;
            if (!visited.insert(recordSector).second) return;  // the chain loops
            Sector record{};
            if (!readSector(recordSector, record)) return;
            const auto entries = parseMbrEntries(record);
            for (std::size_t i = 0; i < 2 && !full(); ++i) {
                const MbrEntry& e = entries[i];
                if (e.start > total_ || e.type == 0 || e.count == 0) continue;
                if (isExtendedType(e.type)) {
                    link = e.start;
                    pending = true;
                    continue;
                }
                const std::uint64_t start = std::uint64_t{e.start} + recordSector;
                if (start >= total_) continue;  // nothing of it lies on the disk
                Sector first{};
                readSector(start, first);
                const BootKind kind = recognizeBootSector(first, e.type, TableContext::ExtendedChain);
                if (!isFileSystem(kind)) continue;
                add(kind, start, start + e.count, PartitionOrigin::Logical);
            }
        }
    }

    void listGpt(std::uint64_t headerLba, const Sector& headerSector) {
        std::uint64_t entriesLba = kFixedGptFirstSector;
        std::uint32_t count = kFixedGptEntries;
        std::uint32_t size = 128;
        if (auto h = parseGptHeader(headerSector, headerLba, total_)) {
            entriesLba = h->entriesLba;
            count = std::min(h->entryCount, kMaxGptEntries);
            size = h->entrySize;
        }
        const std::uint32_t perSector = 512 / size;
        Sector entrySector{};
        std::uint64_t loaded = ~std::uint64_t{0};
        for (std::uint32_t i = 0; i < count && !full(); ++i) {
            const std::uint64_t sectorNumber = entriesLba + i / perSector;
            if (sectorNumber != loaded) {
                if (!readSector(sectorNumber, entrySector)) return;
                loaded = sectorNumber;
            }
            const std::size_t at = static_cast<std::size_t>(i % perSector) * size;
            const auto entry = parseGptEntry(ByteSpan(entrySector.data() + at, size));
            if (!entry) return;
            if (entry->typeGuid == kMicrosoftReservedGuid) continue;
            if (entry->lastLba == 0) return;
            if (entry->firstLba > entry->lastLba || entry->firstLba >= total_) continue;  // damaged entry
            Sector first{};
            if (!readSector(entry->firstLba, first)) continue;
            const BootKind kind = recognizeBootSignature(first);
            if (!isFileSystem(kind)) continue;
            add(kind, entry->firstLba, entry->lastLba, PartitionOrigin::Gpt);
        }
    }

    const SectorRead& read_;
    std::uint64_t total_;
    std::uint32_t capacity_;
    std::vector<ListedPartition> out_;
};

}  // namespace

std::vector<ListedPartition> listPartitions(const SectorRead& read, std::uint64_t totalSectors,
                                            std::uint32_t capacity) {
    return Lister(read, totalSectors, capacity).run();
}

bool wantsFatParams(const ListedPartition& p) {
    return p.origin != PartitionOrigin::Gpt && p.fileSystem.rfind("FAT", 0) == 0;
}

}  // namespace salvage::storage
