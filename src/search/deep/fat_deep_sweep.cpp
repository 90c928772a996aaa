#include "search/deep/fat_deep_sweep.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "fs/fat/fat_basic_scan.h"
#include "fs/fat/fat_chain.h"
#include "fs/fat/fat_sector_source.h"
#include "search/deep/fat_sector_tests.h"
#include "storage/sweep.h"

namespace salvage::search::deep {

namespace {

constexpr std::uint32_t kBlockSectors = 1024;  // 512 KiB per read, on 512 KiB boundaries

// Records orphan directory sectors: at most one per cluster, and under a
// known FAT only in clusters that are not inside a live chain.
class OrphanRecorder {
public:
    OrphanRecorder(const fs::VolumeReader& volume, DeepSearchState& state, const fs::ScanTarget& t,
                   const fs::PartitionParams& working)
        : state_(state),
          spc_(working.SPC),
          cluster0_(working.Cluster0Start),
          firstFat_(working.firstFAT),
          source_(volume, t.byteLimit),
          cells_(source_, fs::cellWidthFor(t.fileSystem), working.SPF ? working.SPF : 0xFFFFFFFFu, working.firstFAT),
          sixteen_(fs::cellWidthFor(t.fileSystem) == fs::FatCellWidth::Bits16) {}

    void consider(SectorBytes b, std::uint64_t s, unsigned entry) {
        const std::uint64_t distance = last_ ? s - *last_ : s;
        if (distance <= 1) return;
        if (last_ && distance <= spc_ && firstFat_ != 0) return;  // inside the previous one's cluster
        std::uint64_t cluster = 0;
        if (spc_ == 0 || cluster0_ == 0) {
            // No geometry yet: the merge works the cluster out from the
            // geometry the analysis finds.
            cluster = entryCluster(b, entry);
        } else {
            if (s < cluster0_) return;
            cluster = (s - cluster0_) / spc_;
            if (firstFat_ != 0) {
                if (!outsideLiveChain(cluster)) return;
            } else if (last_ && distance <= spc_) {
                return;
            }
        }
        DirClusterRow r;
        r.Sector = s;
        r.selfCluster = cluster;
        r.parentCluster = 0;
        r.fileSystem = 1;
        const std::size_t e = std::size_t{entry} * 32;
        r.date = le16(b.data(), e + 24);
        r.time = le16(b.data(), e + 22);
        state_.orphanDirs.append(std::move(r));
        last_ = s;
    }

private:
    // Free, the end of a chain, or bad: not the middle of a live file.
    bool outsideLiveChain(std::uint64_t cluster) {
        if (cluster > 0xFFFFFFFFull) return false;
        const auto cell = cells_.cell(static_cast<std::uint32_t>(cluster));
        if (!cell) return false;
        if (sixteen_) return *cell == 0 || *cell == 0xFFFF || *cell == 0xFFF7;
        return *cell == 0 || *cell == 0x0FFFFFFF || *cell == 0x0FFFFFF7;
    }

    DeepSearchState& state_;
    std::uint64_t spc_, cluster0_, firstFat_;
    fs::DeviceFatSectorSource source_;
    fs::FatCellReader cells_;
    bool sixteen_;
    std::optional<std::uint64_t> last_;
};

// Each sector tested in place for a boot sector, the first sector of a
// directory cluster, or an orphan directory sector.
class FatSweep final : public storage::SweepVisitor {
public:
    FatSweep(const fs::VolumeReader& volume, DeepSearchState& state, const fs::ScanTarget& t,
             const fs::PartitionParams& working, std::uint64_t byteLimit)
        : state_(state), byteLimit_(byteLimit), orphans_(volume, state, t, working) {}

    // A zero sector holds no boot sector, directory or entry.
    bool skipsHoles() const override { return true; }

    std::uint64_t sectors(std::uint64_t first, std::span<std::uint8_t> bytes) override {
        const std::uint64_t held = bytes.size() / kSectorSize;
        for (std::uint64_t s = 0; s < held; ++s) {
            const std::uint8_t* b = bytes.data() + s * kSectorSize;
            // Nearly every sector is none of those test looks for: four
            // bytes tell, here in the loop, before the call.
            if ((b[510] == 0x55 && b[511] == 0xAA) || b[0] == '.' || b[11] == 0x0F || b[11] == 0x20) test(b, first + s);
        }
        return first + held;
    }

private:
    // A boot sector, a directory's first sector ("." and ".."), or an entry
    // of a directory whose start is gone.
    void test(const std::uint8_t* bytes, std::uint64_t s) {
        const SectorBytes b(bytes, kSectorSize);
        if (b[510] == 0x55 && b[511] == 0xAA)
            if (auto boot = bootSectorRow(b, s)) state_.bootSectors.append(*boot);
        if (b[0] == '.' && isDotDirectory(b)) {
            state_.progress.folderCount.fetch_add(1, std::memory_order_relaxed);
            DirClusterRow row = dirClusterRow(b, s);
            if (auto root = state_.records.rootNames.takeLast(static_cast<std::uint32_t>(row.selfCluster))) {
                row.Name = root->Name;
                row.deleted = root->Deleted;
            }
            state_.dirClusters.append(std::move(row));
            state_.progress.fileCount.fetch_add(fs::countDirectoryFiles(bytes, 1, s, byteLimit_),
                                                std::memory_order_relaxed);
            return;
        }
        if (b[11] == 0x0F || b[11] == 0x20)
            if (auto entry = orphanEntry(b)) orphans_.consider(b, s, *entry);
    }

    DeepSearchState& state_;
    std::uint64_t byteLimit_;
    OrphanRecorder orphans_;
};

}  // namespace

void sweepFat(const fs::VolumeReader& volume, DeepSearchState& state, const fs::ScanTarget& t,
              const fs::PartitionParams& working) {
    auto& progress = state.progress;
    const std::uint64_t end = t.endSector;
    progress.firstSector = t.firstSector;
    progress.lastSector = end;
    progress.setStatus(ScanStage::SweepingSectors, end);
    const std::uint64_t byteLimit = t.byteLimit ? t.byteLimit : UINT64_MAX;

    if (!volume.device()) return;
    FatSweep visitor(volume, state, t, working, byteLimit);
    storage::sweep(*volume.device(), {t.firstSector, std::min(end, byteLimit / kSectorSize)}, kBlockSectors, visitor,
                   &progress);
}

}  // namespace salvage::search::deep
