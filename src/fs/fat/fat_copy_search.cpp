/*
 * Sweeps a window of sectors that ends at cluster 0 for the first two that look like the start of
 * a FAT, then derives the volume's layout from their positions and writes it into the row.
 */
#include "fs/fat/fat_copy_search.h"

#include <span>

#include "common/bytes.h"
#include "fs/boot_sector_fields.h"
#include "storage/sweep.h"

namespace salvage::fs {

void searchFats(const VolumeReader& device, FatSystemRow& row, std::uint64_t limit) {
    const bool fat16 = row.PartType == FileSystemKind::Fat16;
    const std::uint64_t back = fat16 ? 550 : 30000;
    // For FAT32 with cluster 0 at sector 40000, the window is 10000 to 40000, and a limit of 5000
    // ends it at 15000.
    std::uint64_t start = row.Cluster0Start > back ? row.Cluster0Start - back : 63;
    if (start == 0) start = 63;
    std::uint64_t end = row.Cluster0Start;
    if (limit && end > start + limit) end = start + limit;
    row.fatSearched = true;
    constexpr std::uint32_t kBlock = 1024;
    // The first two FAT starts of the range, swept by the one rule for bad
    // sectors.
    class FatStarts final : public storage::SweepVisitor {
    public:
        explicit FatStarts(FileSystemKind kind) : kind_(kind) {}
        bool skipsHoles() const override { return true; }
        std::uint64_t sectors(std::uint64_t first, std::span<std::uint8_t> bytes) override {
            for (std::uint64_t s = 0; s < bytes.size() / kSectorSize; ++s)
                if (isFatStart(bytes.data() + s * kSectorSize, kind_)) {
                    found[count++] = first + s;
                    // Leaving here keeps `count` within the two slots of `found`.
                    if (count == 2) return UINT64_MAX;
                }
            return first + bytes.size() / kSectorSize;
        }
        std::uint64_t found[2] = {0, 0};
        unsigned count = 0;

    private:
        const FileSystemKind kind_;
    } starts(row.PartType);
    if (device.device() && start < end) storage::sweep(*device.device(), {start, end}, kBlock, starts);
    const std::uint64_t* found = starts.found;
    const unsigned count = starts.count;
    // With a single hit, secondFAT, SPF and RootStart keep the values they came with.
    if (count >= 1) row.firstFAT = found[0];
    if (count == 2) {
        row.secondFAT = found[1];
        // The copies lie back to back, so their distance is the size of one. Starts at 2048 and
        // 2298 give SPF 250 and a FAT16 root at 2548; for FAT32, RootStart holds a cluster number
        // instead of a sector.
        row.SPF = found[1] - found[0];
        row.RootStart = fat16 ? found[1] + row.SPF : 2;
    }
}

}  // namespace salvage::fs
