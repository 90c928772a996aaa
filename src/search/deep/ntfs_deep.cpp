#include "search/deep/ntfs_deep.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/bytes.h"
#include "fs/ntfs/file_time.h"
#include "fs/ntfs/index_record.h"
#include "fs/ntfs/ntfs_basic_scan.h"
#include "fs/ntfs/ntfs_record.h"
#include "fs/ntfs/run_list.h"
#include "fs/time_fields.h"
#include "results/place_folder.h"
#include "search/basic/placement_steps.h"
#include "storage/sweep.h"

namespace salvage::search::deep {

namespace {

constexpr std::uint32_t kBlockSectors = 2048;  // 1 MiB per read
constexpr std::uint64_t kRootRecord = 5;
constexpr std::uint32_t kIndexAllocation = 0xA0;
constexpr std::uint32_t kData = 0x80;

// The first cluster of a record's unnamed non-resident data; 0 when it has
// none or its runs cannot be read.
std::uint64_t firstDataCluster(std::span<std::uint8_t> record) {
    const ByteSpan bytes(record.data(), record.size());
    const auto data = fs::ntfs::findAttribute(bytes, kData);
    if (!data || !data->nonResident || data->nameLength != 0) return 0;
    std::vector<fs::ntfs::FileRun> runs;
    if (!fs::ntfs::decodeRunList(bytes, data->offset, runs) || runs.empty() || runs.front().sparse) return 0;
    return runs.front().start;
}

// "NTFS    " at 3 and the boot signature.
bool isNtfsBootSector(const std::uint8_t* b) {
    return b[3] == 'N' && b[4] == 'T' && b[5] == 'F' && b[6] == 'S' && b[7] == ' ' && b[8] == ' ' && b[9] == ' ' &&
           b[10] == ' ' && b[510] == 0x55 && b[511] == 0xAA;
}

// The "KVR_Miscellaneous" folder under "Root", once per scan.
void ensureMiscellaneous(DeepSearchState& state, const results::PlaceOptions& placement) {
    if (state.miscCreated.exchange(true)) return;
    results::placeFolder(state.records, placement, results::kNoItem, miscellaneousRecord(placement.fileSystem));
    state.progress.folderCount.fetch_add(1, std::memory_order_relaxed);
    if (const results::TreeItem root = state.records.tree.firstItem(); root != results::kNoItem)
        state.records.tree.setExpanded(root, true);
}

// A file's record number and its parent's, as an index entry names them
// too (the low 32 bits of each).
std::uint64_t recordKey(std::uint64_t self, std::uint64_t parent) {
    return (self & 0xFFFFFFFFu) | (parent & 0xFFFFFFFFu) << 32;
}

// A name a file or folder can be saved under.
bool validName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
            return false;
    return true;
}

// Files go to `files`, which the sweep hands to the EntryVector a block at
// a time; the key of each file and folder to `keys`.
void takeFileRecord(DeepSearchState& state, const results::PlaceOptions& placement, std::span<std::uint8_t> record,
                    std::uint64_t sector, std::vector<results::EntryRecord>& files, std::vector<std::uint64_t>& keys) {
    auto found = fs::ntfs::readFoundRecord(record);
    if (!found) return;
    if (!found->directory) {
        // $MFT and $MFTMirr say where the MFT and its mirror lie: what the
        // volume is placed by when no boot sector says where it starts.
        const auto recordSectors = static_cast<std::uint32_t>(record.size() / kSectorSize);
        if (found->recordNumber <= 1)
            if (const std::uint64_t cluster = firstDataCluster(record); cluster != 0)
                state.mftSelfRecords.append({sector, found->recordNumber, cluster, recordSectors});
        if (found->recordNumber < deep::kMirroredRecordsBelow)
            state.firstRecordCopies.append({sector, found->recordNumber, recordSectors});
        keys.push_back(recordKey(found->recordNumber, found->parent));
        results::EntryRecord entry;
        entry.parent = found->parent;
        entry.sector = sector;
        entry.modified = FileTime::windowsTime(found->modifiedTime);
        entry.deleted = found->deleted;
        files.push_back(std::move(entry));  // counted when the block hands them over
        return;
    }
    // Where the directory's index blocks lie, in clusters: what the cluster
    // size is worked out from when the boot sector is gone.
    if (const auto allocation = fs::ntfs::findAttribute(ByteSpan(record.data(), record.size()), kIndexAllocation);
        allocation && allocation->nonResident) {
        std::vector<fs::ntfs::FileRun> runs;
        if (fs::ntfs::decodeRunList(ByteSpan(record.data(), record.size()), allocation->offset, runs) &&
            !runs.empty() && runs.front().start != 0)
            state.indexClusters.append(runs.front().start);
    }
    if (!found->name || found->name->empty() || *found->name == ".") return;
    keys.push_back(recordKey(found->recordNumber, found->parent));
    ensureMiscellaneous(state, placement);
    state.progress.folderCount.fetch_add(1, std::memory_order_relaxed);
    results::DirRecord dir;
    dir.Name = std::move(*found->name);
    dir.Sector = sector;
    dir.self = found->recordNumber;
    dir.parent = found->parent;
    dir.date = fs::timeFields(FileTime::windowsTime(found->modifiedTime)).date;
    dir.Deleted = found->deleted;
    if (dir.parent == kRootRecord || dir.parent == 0 || dir.self == kRootRecord) {
        results::placeFolder(state.records, placement, results::kNoItem, dir);
    } else {
        results::addDirRecord(state.records.folders, std::move(dir));
    }
}

// Reads `bytes` from sector `sector`: from the sectors in memory (`held`
// of them from `heldFirst`) as far as they hold them, the rest from the
// device. False when a read failed.
bool readSpan(const fs::VolumeReader& volume, std::span<const std::uint8_t> held, std::uint64_t heldFirst,
              std::uint64_t sector, std::span<std::uint8_t> bytes) {
    const std::uint64_t sectors = (bytes.size() + kSectorSize - 1) / kSectorSize;
    if (sector >= heldFirst && sector + sectors <= heldFirst + held.size() / kSectorSize) {
        const auto from = static_cast<std::ptrdiff_t>((sector - heldFirst) * kSectorSize);
        std::copy(held.begin() + from, held.begin() + from + static_cast<std::ptrdiff_t>(bytes.size()), bytes.begin());
        return true;
    }
    std::vector<std::uint8_t> whole(static_cast<std::size_t>(sectors * kSectorSize));
    if (!volume.read(sector, static_cast<std::uint32_t>(sectors), whole.data())) return false;
    std::copy(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(bytes.size()), bytes.begin());
    return true;
}

// The sweep's test of each sector: MFT records, boot sectors and index
// records, tested in place in the sweep's buffer. The entries of an index
// record are read there too (a record that runs past the block is put
// together from the device).
class NtfsSweep final : public storage::SweepVisitor {
public:
    NtfsSweep(const fs::VolumeReader& volume, DeepSearchState& state, const results::PlaceOptions& placement,
              std::uint64_t partitionBytes)
        : volume_(volume), state_(state), placement_(placement), partitionBytes_(partitionBytes) {}

    // A zero sector holds no record and no boot sector.
    bool skipsHoles() const override { return true; }

    std::uint64_t sectors(std::uint64_t first, std::span<std::uint8_t> bytes) override {
        const std::uint64_t held = bytes.size() / kSectorSize;
        for (std::uint64_t s = 0; s < held; ++s) {
            std::uint8_t* b = bytes.data() + s * kSectorSize;
            const std::uint64_t sector = first + s;
            if (b[0] == 'F' && b[1] == 'I' && b[2] == 'L' && b[3] == 'E') {
                // 1024 bytes, or 4096 on a volume of 4096-byte sectors.
                const std::uint32_t size = le32(b, 28);
                if (size != fs::ntfs::kRecordSize && size != fs::ntfs::kMaxRecordSize) continue;
                const std::uint64_t recordSectors = size / kSectorSize;
                if (s + recordSectors <= held) {
                    // The record lies whole in the buffer: read in place
                    // (its fixups go into the buffer, which is done with it).
                    takeFileRecord(state_, placement_, std::span<std::uint8_t>(b, size), sector, files_, keys_);
                } else if (const std::span<std::uint8_t> record(record_.data(), size);
                           readSpan(volume_, bytes, first, sector, record)) {
                    takeFileRecord(state_, placement_, record, sector, files_, keys_);
                }
            } else if (isNtfsBootSector(b)) {
                state_.ntfsBootSectors.append(sector);
            } else if (b[0] == 'I' && b[1] == 'N' && b[2] == 'D' && b[3] == 'X') {
                const auto size = fs::ntfs::indexRecordSize(ByteSpan(b, kSectorSize));
                if (!size) continue;
                // A copy: the sectors it spans are still tested for records
                // of their own when its fixups do not hold.
                index_.resize(*size);
                if (!readSpan(volume_, bytes, first, sector, index_) || !fs::ntfs::applyFixups(index_)) continue;
                const ByteSpan record(index_.data(), index_.size());
                if (!fs::ntfs::isUsableIndexRecord(record)) continue;
                state_.indexRecords.append(sector);
                takeIndexEntries(record, sector);
            }
        }
        state_.progress.fileCount.fetch_add(files_.size(), std::memory_order_relaxed);
        state_.records.entries.addAll(files_);
        return first + held;
    }

    // What the rebuild reads of the sweep: the index entries and the keys
    // of the files' own records.
    void handOver() {
        state_.indexNames = std::move(names_);
        state_.recordKeys = std::move(keys_);
    }

private:
    void takeIndexEntries(ByteSpan record, std::uint64_t sector) {
        std::optional<std::uint64_t> previousFolder;
        fs::ntfs::forEachIndexEntry(record, [&](const fs::ntfs::IndexEntry& e) {
            // The 8.3 names of the DOS name space repeat a long name's entry.
            if (e.nameSpace == fs::ntfs::kNameSpaceDos || !validName(e.name)) return;
            if (!e.folder && (e.size >= partitionBytes_ || e.name.find('~') != std::string::npos)) return;
            if (e.folder) {
                if (previousFolder == e.self) return;
                previousFolder = e.self;
            }
            names_.push_back({e.name, e.self, e.parent, e.size, e.modifiedTime, sector, e.folder});
        });
    }

    const fs::VolumeReader& volume_;
    DeepSearchState& state_;
    const results::PlaceOptions& placement_;
    const std::uint64_t partitionBytes_;  // no file of the volume is larger
    // One record past the buffer.
    std::vector<std::uint8_t> record_ = std::vector<std::uint8_t>(fs::ntfs::kMaxRecordSize);
    std::vector<results::EntryRecord> files_;  // of this block, handed to the EntryVector together
    std::vector<std::uint8_t> index_;
    std::vector<IndexName> names_;
    std::vector<std::uint64_t> keys_;
};

}  // namespace

void sweepNtfs(const fs::VolumeReader& volume, DeepSearchState& state, const results::PlaceOptions& placement,
               const fs::ScanTarget& t, const fs::PartitionParams& working) {
    auto& progress = state.progress;
    const std::uint64_t first = working.mftStart && working.mftStart < t.endSector ? working.mftStart : t.firstSector;
    const std::uint64_t end = t.endSector;
    progress.firstSector = first;
    progress.lastSector = end;
    progress.setStatus(ScanStage::SweepingSectors, end);
    const std::uint64_t limitSector = t.byteLimit ? t.byteLimit / kSectorSize : UINT64_MAX;

    // Room for a file in every fourth record slot of the range (two sectors
    // each), at most as many as a large MFT holds: the vector then rarely
    // moves while it fills.
    const std::uint64_t slots = end > first ? (end - first) / 2 : 0;
    state.records.entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(slots / 4, 1u << 18)));
    if (!volume.device()) return;
    const std::uint64_t partitionBytes =
        (t.partitionEnd > t.partitionStart ? t.partitionEnd - t.partitionStart : t.endSector - t.firstSector) *
        kSectorSize;
    NtfsSweep visitor(volume, state, placement, partitionBytes);
    storage::sweep(*volume.device(), {first, std::min(end, limitSector)}, kBlockSectors, visitor, &progress);
    visitor.handOver();
}

std::optional<std::uint32_t> clusterSizeFromIndexBlocks(const DeepSearchState& state, std::uint64_t cluster0Start) {
    const auto sectors = state.indexRecords.rows();
    const std::unordered_set<std::uint64_t> found(sectors.begin(), sectors.end());
    const auto clusters = state.indexClusters.rows();
    std::optional<std::uint32_t> best;
    std::size_t bestHits = 0;
    for (std::uint32_t spc = 1; spc <= 128; spc *= 2) {
        std::size_t hits = 0;
        for (const std::uint64_t lcn : clusters)
            if (lcn <= (UINT64_MAX - cluster0Start) / spc && found.contains(cluster0Start + lcn * spc)) ++hits;
        if (hits > bestHits) {
            bestHits = hits;
            best = spc;
        }
    }
    return best;
}

void assignIndexEntries(DeepSearchState& state) {
    std::vector<std::uint64_t> owned = std::move(state.recordKeys);
    std::sort(owned.begin(), owned.end());
    // The files named more than once (an index record and an older copy
    // of it) stand once.
    std::unordered_set<std::uint64_t> taken;
    std::uint64_t placeholder = 0;
    for (auto& e : state.indexNames) {
        if (!e.folder) {
            const std::uint64_t key = recordKey(e.self, e.parent);
            if (std::binary_search(owned.begin(), owned.end(), key) || !taken.insert(key).second) continue;
            results::EntryRecord entry;
            entry.name = std::move(e.name);
            entry.parent = e.parent;
            entry.sector = e.sector;
            entry.size = e.size;
            entry.modified = FileTime::windowsTime(e.modifiedTime);
            entry.fromIndexRecord = true;
            state.records.entries.add(std::move(entry));
            state.progress.fileCount.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        // A folder whose own record was found is that record's.
        if (std::binary_search(owned.begin(), owned.end(), recordKey(e.self, e.parent)) ||
            state.records.treeItems.contains(e.self))
            continue;
        results::DirRecord dir;
        dir.Name = e.name.empty() ? fmt::format("DIR{}", ++placeholder) : std::move(e.name);
        dir.Sector = e.sector;
        dir.self = e.self;
        dir.parent = e.parent;
        dir.date = fs::timeFields(FileTime::windowsTime(e.modifiedTime)).date;
        results::addDirRecord(state.records.folders, std::move(dir));
        state.progress.folderCount.fetch_add(1, std::memory_order_relaxed);
    }
    state.indexNames.clear();
    state.indexNames.shrink_to_fit();
}

void dropMirrorRepeats(DeepSearchState& state) {
    const auto copies = state.firstRecordCopies.rows();
    const auto selves = state.mftSelfRecords.rows();
    const fs::PartitionParams params = state.targetNow().targetParams;
    std::optional<MftAndMirror> known;
    if (params.mftStart != 0 && params.mftMirrStart != 0) known = MftAndMirror{params.mftStart, params.mftMirrStart};
    const auto repeats = mirrorRepeats(copies, selves, known);
    if (repeats.empty()) return;
    const std::unordered_set<std::uint64_t> sectors(repeats.begin(), repeats.end());
    const std::size_t dropped = state.records.entries.removeIf(
        [&sectors](const results::EntryRecord& e) { return sectors.contains(e.sector); });
    state.progress.fileCount.fetch_sub(dropped, std::memory_order_relaxed);
}

void rebuildNtfs(const fs::VolumeReader& /*volume*/, DeepSearchState& state, const results::PlaceOptions& placement) {
    auto& progress = state.progress;
    std::lock_guard placing(state.incrementalPlacement);  // a periodic placement finishes first
    progress.setStatus(ScanStage::NtfsSearchingLostDirectories);
    if (!state.records.tree.empty()) ensureMiscellaneous(state, placement);
    state.records.folders.removePlaced();
    progress.setStatus(ScanStage::NtfsAssigningMftNumbers);
    dropMirrorRepeats(state);
    assignIndexEntries(state);
    state.sweepEnded = true;
    // Files an index record names come after those of the MFT records, in
    // their parent's run of the sorted vector.
    state.records.entries.sortEntryVector();
    state.records.folders.sortFolderTable();

    PlacementContext ctx{state.records, placement, &progress, std::nullopt};
    progress.setStatus(ScanStage::NtfsArrangingDirectories);
    stepPlaceKnownParents(ctx);
    progress.setStatus(ScanStage::NtfsArrangingSubDirectories);
    stepPlaceChildren(ctx);
    progress.setStatus(ScanStage::NtfsManagingLostDirectories);
    // Files whose folder's record is gone get a numbered folder of their own.
    stepAddPlaceholderFolders(ctx);
    stepPlaceLostFolders(ctx);
    progress.setStatus(ScanStage::NtfsListingLostDirectories);
    if (const results::TreeItem root = state.records.tree.firstItem(); root != results::kNoItem) {
        state.records.tree.setExpanded(root, true);
        state.records.tree.sortChildren(root);
    }
}

}  // namespace salvage::search::deep
