#include "search/deep/exfat_deep.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/bytes.h"
#include "fs/boot_sector_fields.h"
#include "fs/exfat/exfat_geometry.h"
#include "fs/exfat/exfat_reader.h"
#include "fs/exfat/exfat_volume_locator.h"
#include "results/place_folder.h"
#include "search/basic/placement_steps.h"
#include "search/basic/record_tables_sink.h"
#include "storage/sweep.h"

namespace salvage::search::deep {

namespace {

constexpr std::uint32_t kBlockSectors = 2048;  // 1 MiB per read

bool isAny(std::uint8_t t, std::initializer_list<std::uint8_t> types) {
    return std::find(types.begin(), types.end(), t) != types.end();
}

constexpr std::uint8_t kFile = 0x85, kFileDeleted = 0x05, kStream = 0xC0, kStreamDeleted = 0x40, kName = 0xC1,
                       kNameDeleted = 0x41, kLabel = 0x83, kLabelDeleted = 0x03;

bool isName(std::uint8_t t) { return t == kName || t == kNameDeleted; }
bool isFile(std::uint8_t t) { return t == kFile || t == kFileDeleted; }

// A run of file-name entries from entry 0: it must end in a new entry set.
bool nameRunEndsInSet(const std::uint8_t* b) {
    auto type = [b](unsigned k) { return b[32 * k]; };
    for (unsigned k = 1; k <= 4; ++k) {
        const std::uint8_t t = type(k);
        if (!isName(t) && !isFile(t)) return false;
        if (!isFile(t)) continue;
        if (k > 1) return true;
        // A new set right after: its stream extension, or a deleted one and
        // its first name, must follow.
        return type(2) == kStream || (type(2) == kStreamDeleted && type(3) == kName) || type(3) == kNameDeleted;
    }
    // Five name entries in a row: the sixth must be a name or a file entry,
    // and the name characters at 80, 112 and 144 must not read as types.
    if (!isName(type(5)) && !isFile(type(5))) return false;
    if (b[80] == kName || (b[80] == kNameDeleted && b[112] == kName) || (b[112] == kNameDeleted && b[144] == kName) ||
        b[144] == kNameDeleted)
        return false;
    return true;
}

}  // namespace

bool isExfatDirectoryStart(const std::uint8_t* b) {
    // Nearly every sector of a sweep fails at its first byte: that test
    // touches one cache line and no other byte is read before it passes.
    static constexpr auto kStartTypes = [] {
        std::array<bool, 256> table{};
        for (std::uint8_t t : kExfatStartTypes) table[t] = true;
        return table;
    }();
    const std::uint8_t t0 = b[0];
    if (!kStartTypes[t0]) return false;
    const std::uint8_t t1 = b[32], t2 = b[64];
    if (t1 == 0 || t2 == 0) return false;
    switch (t0) {
        case kLabel:
        case kLabelDeleted:
            if (!isAny(t1, {kFile, kFileDeleted, 0x81, 0x82})) return false;
            for (unsigned i = 24; i < 32; ++i)
                if (b[i] != 0) return false;
            return true;
        case kFile:
        case kFileDeleted:
            return b[1] >= 2 && b[1] <= 18 && le16(b, 4) <= 0x50 && b[6] == 0 && b[7] == 0 &&
                   (t1 == kStream || t1 == kStreamDeleted);
        case kStream:
        case kStreamDeleted:
            return b[2] == 0 && le16(b, 6) == 0 && le32(b, 16) == 0 && isName(t1);
        default:
            return b[1] == 0 && nameRunEndsInSet(b);
    }
}

namespace {

constexpr auto kMayStartDirectory = [] {
    std::array<bool, 256> table{};
    for (std::uint8_t t : kExfatStartTypes) table[t] = true;
    return table;
}();

// Each sector is tested for a boot sector (while none is known) and for
// the start of a directory; a directory found is read through the
// reader, and the sweep goes on after the sectors it went through.
class ExfatSweep final : public storage::SweepVisitor {
public:
    ExfatSweep(const fs::VolumeReader& volume, fs::exfat::ExfatReader& reader, ContinuationClusters& continuations,
               std::uint64_t volumeStart, bool lookForBootSector)
        : volume_(volume),
          reader_(reader),
          continuations_(continuations),
          volumeStart_(volumeStart),
          lookForBootSector_(lookForBootSector) {}

    // A zero sector is neither a boot sector nor a directory.
    bool skipsHoles() const override { return true; }

    std::uint64_t sectors(std::uint64_t first, std::span<std::uint8_t> bytes) override {
        // The directories found in the block are read from it, not the
        // device; the bytes are gone after this call.
        reader_.holdSectors(first, bytes);
        const std::uint64_t next = visit(first, bytes);
        reader_.holdSectors(0, {});
        return next;
    }

private:
    std::uint64_t visit(std::uint64_t first, std::span<const std::uint8_t> bytes) {
        const std::uint64_t held = bytes.size() / kSectorSize;
        for (std::uint64_t s = 0; s < held; ++s) {
            const std::uint64_t sector = first + s;
            const std::uint8_t* b = bytes.data() + s * kSectorSize;
            if (lookForBootSector_ && b[3] == 'E' && fs::hasExfatName(ByteSpan(b, kSectorSize))) {
                if (const auto found = fs::exfat::geometryAtBootSector(volume_, b, sector)) {
                    reader_.adoptBootGeometry(*found);
                    volumeStart_ = found->volumeStartSector();
                    lookForBootSector_ = false;
                }
                continue;
            }
            // The first byte turns nearly every sector away here in the
            // loop, before the call.
            if (!kMayStartDirectory[b[0]] || !isExfatDirectoryStart(b)) continue;
            const std::uint64_t offset = sector >= volumeStart_ ? (sector - volumeStart_) * kSectorSize : 0;
            const std::uint32_t cluster = reader_.exfatCluster(offset);
            const std::uint64_t read = reader_.readExfatDirectory(sector, cluster, cluster, true);
            // Without a boot sector the cluster numbers are guesses;
            // nothing is joined by them.
            if (const auto tail = reader_.lastReadTail(); tail.open && cluster >= 2 && !reader_.bootSectorUnusable()) {
                const auto next = reader_.readExfatFatCell(cluster);
                continuations_.try_emplace(next ? *next : cluster + 1, tail.parent);
            }
            const std::uint64_t after = sector + read + 1;
            if (after >= first + held) return after;
            s = after - first - 1;
        }
        return first + held;
    }

    const fs::VolumeReader& volume_;
    fs::exfat::ExfatReader& reader_;
    ContinuationClusters& continuations_;
    std::uint64_t volumeStart_;
    bool lookForBootSector_;
};

}  // namespace

ContinuationClusters sweepExfat(const fs::VolumeReader& volume, DeepSearchState& state, const fs::ScanTarget& t,
                                const fs::PartitionParams& working) {
    ContinuationClusters continuations;
    auto& progress = state.progress;
    const std::uint64_t end = t.endSector;
    progress.setStatus(ScanStage::ReadingExfat, end);
    progress.lastSector = end;
    if (!state.miscCreated.exchange(true))
        results::addDirRecord(state.records.folders, miscellaneousRecord(t.fileSystem));

    fs::ScanTarget known = t;
    known.targetParams = working;
    fs::exfat::ExfatGeometry geometry = fs::exfat::ExfatGeometry::from(known, working.SPC == 0);
    if (geometry.SPC == 0) geometry.SPC = 1;
    RecordTablesSink sink(state.records);
    fs::exfat::ExfatReader reader(volume, geometry, sink, &progress);

    std::uint64_t volumeStart = geometry.volumeStartSector();
    // A selection that does not start with a usable boot sector (a whole
    // disk, a range) takes the geometry of the first exFAT boot sector the
    // sweep meets whose root directory lies where it says.
    bool lookForBootSector = !geometry.rootKnown();
    std::uint64_t pos = working.partitionByteOffset ? working.partitionByteOffset / kSectorSize : t.firstSector;
    if (geometry.rootKnown()) {
        // The root first, under its own name; the sweep goes on after it.
        const std::uint64_t root = geometry.clusterSector(geometry.RootStart);
        pos = std::max(pos, root + reader.readExfatDirectory(root, geometry.RootStart, 0) + 1);
    }
    reader.clearRootGeometryKnown();
    progress.firstSector = pos;
    const std::uint64_t limitSector = t.byteLimit ? t.byteLimit / kSectorSize : UINT64_MAX;

    if (volume.device()) {
        ExfatSweep visitor(volume, reader, continuations, volumeStart, lookForBootSector);
        storage::sweep(*volume.device(), {pos, std::min(end, limitSector)}, kBlockSectors, visitor, &progress);
    }
    if (reader.geometryRecovered()) {
        std::lock_guard lock(state.paramsLock);
        reader.geometry().storeInto(state.workingParams);
        reader.geometry().storeInto(state.target.targetParams);
    }
    return continuations;
}

void joinContinuationClusters(results::ScanRecords& records, const ContinuationClusters& continuations) {
    if (continuations.empty()) return;
    // Where a parent number ends up: along the continuations, as long as no
    // folder starts at the cluster. The walk is bounded, so a loop in
    // damaged links ends; one back to the start leaves the number as it is.
    std::unordered_map<std::uint64_t, std::uint64_t> resolved;
    auto joined = [&](std::uint64_t parent) {
        if (const auto known = resolved.find(parent); known != resolved.end()) return known->second;
        std::uint64_t to = parent;
        for (int step = 0; step < 4096; ++step) {
            const auto link = continuations.find(to);
            if (link == continuations.end() || !records.folders.rowsWithSelf(to).empty()) break;
            to = link->second;
            if (to == parent) break;  // round a loop
        }
        resolved.emplace(parent, to);
        return to;
    };
    for (std::size_t i = 0; i < records.folders.size(); ++i) {
        auto row = records.folders.row(i);
        if (!row || row->placed) continue;
        if (const std::uint64_t to = joined(row->parent); to != row->parent) {
            row->parent = to;
            records.folders.update(i, *row);
        }
    }
    records.entries.changeParents(joined);
}

void rebuildExfat(DeepSearchState& state, const results::PlaceOptions& placement,
                  const ContinuationClusters& continuations) {
    auto& progress = state.progress;
    progress.setStatus(ScanStage::DeepSearchingLostDirectories);
    state.sweepEnded = true;
    std::lock_guard placing(state.incrementalPlacement);  // a periodic placement finishes first
    joinContinuationClusters(state.records, continuations);
    state.records.entries.sortEntryVector();
    {
        std::lock_guard lock(state.records.placement);
        results::ensureRootItem(state.records.tree);
    }
    state.records.folders.sortFolderTable();
    PlacementContext ctx{state.records, placement, &progress, std::nullopt};
    progress.setStatus(ScanStage::DeepArrangingDirectories);
    stepPlaceKnownParents(ctx);
    progress.setStatus(ScanStage::DeepArrangingSubDirectories);
    stepPlaceChildren(ctx);
    progress.setStatus(ScanStage::DeepManagingLostDirectories);
    stepAddPlaceholderFolders(ctx);
    stepPlaceLostFolders(ctx);
    progress.setStatus(ScanStage::DeepListingLostDirectories);
    if (const results::TreeItem root = state.records.tree.firstItem(); root != results::kNoItem) {
        state.records.tree.setExpanded(root, true);
        state.records.tree.sortChildren(root);
    }
}

}  // namespace salvage::search::deep
