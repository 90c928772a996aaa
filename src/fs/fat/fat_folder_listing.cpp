#include "fs/fat/fat_folder_listing.h"

#include <array>
#include <string>
#include <unordered_set>

#include "common/bytes.h"
#include "common/file_type_name.h"
#include "fs/fat/directory_trail.h"
#include "fs/fat/fat_datetime.h"
#include "fs/fat/fat_entry.h"

namespace salvage::fs {
namespace {

constexpr std::uint64_t kHighHalfUnit = 0x10000;
// Entries of the first file's sector that are looked at for deletion marks.
constexpr unsigned kFirstEntriesChecked = 6;

// The correction state carried through one folder: high base H, previous
// file's stored cluster P and its size in clusters N.
struct CorrectionState {
    std::uint64_t highBase = 0;
    std::uint64_t previousCluster = 0;
    std::uint64_t previousClusters = 0;
    bool firstFileSeen = false;
};

class FolderWalker {
public:
    FolderWalker(const FatListingContext& ctx, std::vector<results::FileRow>* rows)
        : ctx_(ctx), rows_(rows), fat32_(ctx.fileSystem != FileSystemKind::Fat16), trail_(*ctx.source) {}

    // Walks the folder whose first cluster is `folderCluster` (0: the root).
    FatFolderListing walk(std::uint32_t folderCluster, bool continueBroken) {
        folderCluster_ = folderCluster;
        isRoot_ = folderCluster == 0;
        if (isRoot_ && !fat32_) {
            const std::uint64_t first = ctx_.geometry.RootStart;
            for (std::uint64_t s = 0; s < ctx_.geometry.RootSectors && !done_; ++s) listSector(first + s);
            return std::move(result_);
        }
        std::uint32_t cluster = isRoot_ ? ctx_.geometry.RootStart : folderCluster;
        std::unordered_set<std::uint64_t> tried{cluster};
        while (true) {
            const std::size_t chainLength = listChain(cluster);
            if (!continueBroken || done_ || chainLength != 1 || result_.files.empty()) break;
            const ListedFatFile& last = result_.files.back();
            if (last.size == 0) break;
            // The folder's chain ended too early: its next cluster most likely
            // follows the data of its last file.
            const std::uint64_t next = last.effectiveCluster + clustersFor(last.size);
            if (next < 2 || next > UINT32_MAX) break;
            if (!tried.insert(next).second) break;
            if (ctx_.knownFolder && ctx_.knownFolder(static_cast<std::uint32_t>(next))) break;
            cluster = static_cast<std::uint32_t>(next);
        }
        return std::move(result_);
    }

    const CorrectionState& correction() const { return state_; }

private:
    std::uint64_t clustersFor(std::uint64_t size) const {
        const std::uint64_t clusterBytes = std::uint64_t{ctx_.geometry.SPC} * kSectorSize;
        return clusterBytes == 0 ? 0 : (size + clusterBytes - 1) / clusterBytes;
    }

    std::size_t listChain(std::uint32_t cluster) {
        const auto chain = getFatChain(cluster, ctx_.fileSystem, ctx_.geometry.SPF, ctx_.geometry.firstFAT, *ctx_.source,
                                       ctx_.knownFolder, ctx_.geometry.secondFAT);
        for (std::uint32_t c : chain) {
            const std::uint64_t first = ctx_.geometry.Cluster0Start + std::uint64_t{c} * ctx_.geometry.SPC;
            for (std::uint32_t s = 0; s < ctx_.geometry.SPC && !done_; ++s) listSector(first + s);
            if (done_) break;
        }
        return chain.size();
    }

    void listSector(std::uint64_t sectorNumber) {
        if (ctx_.hooks.isCancelled()) {
            result_.stopped = true;
            done_ = true;
            return;
        }
        trail_.enter(sectorNumber);
        if (!ctx_.source->read(sectorNumber, 1, sector_.data())) return;  // unreadable: skipped
        const SectorFetch fetch = trail_.fetch();
        const EntryFilter files{.foldersOnly = false, .filesOnly = true,
                                  .byteLimit = ctx_.listOversizedFiles ? UINT64_MAX : ctx_.byteLimit};
        for (unsigned i = 0; i < kFatEntriesPerSector; ++i) {
            const DecodedEntry decoded = decodeFatEntry(SectorSpan(sector_), i, sectorNumber, files, fetch);
            if (decoded.endOfDirectory) {
                result_.endedAtEndOfDirectory = true;
                done_ = true;
                return;
            }
            if (!decoded.entry) {
                if (isRoot_ && !state_.firstFileSeen) rememberRootFolder(i, sectorNumber);
                continue;
            }
            addFile(*decoded.entry);
        }
    }

    void rememberRootFolder(unsigned index, std::uint64_t sectorNumber) {
        const EntryFilter folders{.foldersOnly = true, .filesOnly = false, .byteLimit = ctx_.byteLimit};
        const DecodedEntry folder = decodeFatEntry(SectorSpan(sector_), index, sectorNumber, folders);
        if (folder.entry) rootFolders_.push_back(folder.entry->firstCluster);
    }

    void applyFirstFileRules(const FatEntry& entry) {
        if (!isRoot_) {
            if (folderCluster_ < kHighHalfUnit) return;
            bool deletedNearStart = false;
            for (unsigned i = 0; i < kFirstEntriesChecked; ++i)
                if (sector_[i * kFatEntrySize] == kFatDeletedMark) deletedNearStart = true;
            if (deletedNearStart || entry.storedHighHalf() == 0) state_.highBase = folderCluster_ & ~0xFFFFull;
            return;
        }
        if (rootFolders_.empty()) return;
        // The root's files may follow the data of the last folder before them.
        const std::uint32_t lastFolder = rootFolders_.back();
        if (lastFolder < 2) return;
        FolderWalker probe(ctx_, nullptr);
        if (!probe.walk(lastFolder, false).files.empty()) return;
        if (lastFolder >= kHighHalfUnit || !ctx_.rootFolderByLowHalf) return;
        const auto candidate = ctx_.rootFolderByLowHalf(static_cast<std::uint16_t>(lastFolder));
        if (!candidate || *candidate < 2) return;
        FolderWalker second(ctx_, nullptr);
        const FatFolderListing listed = second.walk(*candidate, false);
        if (listed.files.empty()) return;
        // Its last file that may have lost a high half, and the base it ended with.
        state_.previousCluster = second.correction().previousCluster;
        state_.previousClusters = second.correction().previousClusters;
        state_.highBase = second.correction().highBase;
    }

    // The highest cluster number the volume can hold: its FAT's cells, and
    // the clusters between cluster 0 and the volume's end when that is known.
    std::uint64_t lastCluster() const {
        std::uint64_t last = std::uint64_t{ctx_.geometry.SPF} * (kSectorSize / 4);
        last = last > 0 ? last - 1 : UINT32_MAX;
        const std::uint64_t end = ctx_.volumeEndSector;
        if (end > ctx_.geometry.Cluster0Start && ctx_.geometry.SPC != 0) {
            const std::uint64_t clusters = (end - ctx_.geometry.Cluster0Start) / ctx_.geometry.SPC;
            if (clusters > 0 && clusters - 1 < last) last = clusters - 1;
        }
        return last;
    }

    void addFile(const FatEntry& entry) {
        const bool hasData = entry.firstCluster >= 2;
        // Only a deleted entry can have lost its high half; a live entry's
        // cluster is the file system's own and is read as stored.
        const bool correctable = fat32_ && hasData && entry.deleted && entry.storedHighHalf() == 0;
        if (!state_.firstFileSeen) {
            state_.firstFileSeen = true;
            if (fat32_) applyFirstFileRules(entry);
        }
        // Among the entries that may have lost their high half, a stored
        // cluster that goes back behind the previous one's data means the low
        // halves wrapped past a multiple of 65536. A live file that took over
        // freed clusters lies anywhere and says nothing about a wrap.
        if (correctable && entry.firstCluster != state_.previousCluster &&
            entry.firstCluster < state_.previousCluster + state_.previousClusters)
            state_.highBase += kHighHalfUnit;

        ListedFatFile file;
        file.storedCluster = entry.firstCluster;
        file.size = entry.size;
        // A correction never points past the volume's last cluster.
        file.corrected = correctable && state_.highBase != 0 && entry.firstCluster + state_.highBase <= lastCluster();
        file.correction = file.corrected ? state_.highBase - 1 : 0;
        file.effectiveCluster = file.corrected ? entry.firstCluster + file.correction + 1 : entry.firstCluster;
        if (correctable) {
            state_.previousCluster = entry.firstCluster;
            state_.previousClusters = clustersFor(entry.size);
        }
        if (rows_) rows_->push_back(makeRow(entry, file));
        result_.files.push_back(file);
    }

    results::FileRow makeRow(const FatEntry& entry, const ListedFatFile& file) const {
        namespace col = results::col;
        results::FileRow row;
        row[col::Name] = entry.displayName;
        row[col::Type] = results::fileTypeName(entry.displayName);
        row[col::Size] = std::to_string(entry.size);
        row[col::Date] = formatFatDate(entry.date);
        row[col::Time] = formatFatTime(entry.time);
        row[col::SelfCluster] = std::to_string(entry.firstCluster);
        row[col::SFN] = entry.shortName;
        const results::FileListColumns& columns = *ctx_.columns;
        if (columns.fileSystemIndex != columns.kNone)
            row[columns.fileSystemIndex] = std::to_string(ctx_.fileSystemIndex);
        if (columns.attributes != columns.kNone) row[columns.attributes] = std::to_string(entry.attr);
        if (columns.correction != columns.kNone)
            row[columns.correction] = file.corrected ? std::to_string(file.correction) : std::string();
        row.deleted = entry.deleted;
        results::FileEntry& typed = row.entry;
        typed.name = entry.displayName;
        typed.shortName = entry.shortName;
        typed.size = entry.size;
        typed.modified = FileTime::fat(entry.date, entry.time);
        typed.attributes = entry.attr;
        typed.deleted = entry.deleted;
        typed.self = entry.firstCluster;
        typed.parent = folderCluster_;
        typed.firstCluster = file.effectiveCluster;
        return row;
    }

    const FatListingContext& ctx_;
    std::vector<results::FileRow>* rows_;
    bool fat32_;
    bool isRoot_ = false;
    std::uint32_t folderCluster_ = 0;
    bool done_ = false;
    std::array<std::uint8_t, kSectorSize> sector_{};
    DirectorySectorTrail trail_;
    CorrectionState state_;
    std::vector<std::uint32_t> rootFolders_;
    FatFolderListing result_;
};

}  // namespace

FatFolderListing listFatFolder(const FatListingContext& ctx, std::vector<results::FileRow>& rows,
                               std::uint32_t folderCluster) {
    if (!ctx.source) return {};
    FolderWalker walker(ctx, &rows);
    return walker.walk(folderCluster, ctx.continueBrokenFolders);
}

}  // namespace salvage::fs
