#include "fs/ntfs/ntfs_basic_scan.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "fs/time_fields.h"
#include "fs/ntfs/ntfs_record.h"

namespace salvage::fs::ntfs {
namespace {

constexpr std::uint32_t kChunkSectors = 2048;  // 1 MiB per read
constexpr std::size_t kChunkBytes = std::size_t{kChunkSectors} * kSectorSize;

// The file-name attribute the scan takes: of the name spaces in
// kNameSpaceOrder, the first that has a whole unnamed file-name attribute,
// and of that name space the first such attribute; the one that
// recordNameFromBytes finds trying the name spaces in that order. Found in
// one walk over the attributes and without building the name, which only
// directory records need.
struct ChosenName {
    std::uint8_t nameSpace = 0;
    std::uint64_t parent = 0;  // record number of the parent reference (48 bits)
    std::uint64_t modifiedTime = 0;
};

std::optional<ChosenName> chooseFileName(ByteSpan rec) {
    constexpr std::size_t kSpaces = std::size(kNameSpaceOrder);
    struct Walk {
        ByteSpan rec;
        std::size_t bestRank = kSpaces;
        ChosenName best;
    } walk;
    walk.rec = rec.first(std::min(rec.size(), kRecordSize));
    forEachAttribute(walk.rec, [w = &walk](const AttributeView& a) {
        if (a.type != kAttrFileName || a.nameLength != 0) return true;
        const ByteSpan r = w->rec;
        const auto valueOffset = read16(r, a.offset + kAttrValueOffset);
        if (!valueOffset) return true;
        const std::size_t v = a.offset + *valueOffset;
        if (v > kRecordSize - 1) return true;
        const auto space = read8(r, v + kFnNameSpace);
        if (!space) return true;
        const auto rank = static_cast<std::size_t>(
            std::find(std::begin(kNameSpaceOrder), std::end(kNameSpaceOrder), *space) - std::begin(kNameSpaceOrder));
        if (rank >= w->bestRank) return true;  // an unknown name space, or one no better than found
        const auto parent = read64(r, v + kFnParent);
        const auto modified = read64(r, v + kFnModifiedTime);
        const auto length = read8(r, v + kFnNameLength);
        if (!parent || !modified || !fits(r, v + kFnDataSize, 8) || !length || !fits(r, v + kFnName, 2u * *length))
            return true;
        w->bestRank = rank;
        w->best = {*space, *parent & 0x0000FFFFFFFFFFFFull, *modified};
        return rank != 0;  // nothing beats the first name space
    });
    if (walk.bestRank == kSpaces) return std::nullopt;
    return walk.best;
}

struct SlotContext {
    RecordSink& sink;
    ScanProgress& progress;
    NtfsScanResult& result;
};

void recordSlot(std::span<std::uint8_t> slot, std::uint64_t recordNumber, std::uint64_t sector, SlotContext& ctx) {
    auto found = readFoundRecord(slot);
    if (!found) return;
    if (found->directory) {
        ++ctx.result.folders;
        if (!found->name || *found->name == ".") return;  // the root directory itself
        ctx.progress.folderCount.fetch_add(1, std::memory_order_relaxed);
        results::DirRecord dir;
        dir.Name = std::move(*found->name);
        dir.Sector = 0;
        dir.self = recordNumber;
        dir.parent = found->parent;
        const TimeFields time = timeFields(FileTime::windowsTime(found->modifiedTime));
        dir.date = time.date;
        dir.time = time.time;
        dir.Deleted = found->deleted;
        ctx.sink.addDirRecord(std::move(dir));
        return;
    }
    ++ctx.result.files;
    ctx.progress.fileCount.fetch_add(1, std::memory_order_relaxed);
    results::EntryRecord entry;
    entry.parent = found->parent;
    entry.sector = sector;
    entry.modified = FileTime::windowsTime(found->modifiedTime);
    entry.deleted = found->deleted;
    ctx.sink.addEntryRecord(std::move(entry));
}

}  // namespace

std::optional<FoundRecord> readFoundRecord(std::span<std::uint8_t> record) {
    if (!hasFileSignature(record) || !applyFixups(record)) return std::nullopt;
    const auto chosen = chooseFileName(record);
    if (!chosen) return std::nullopt;
    FoundRecord r;
    r.directory = isDirectoryRecord(record);
    r.deleted = !isInUse(record);
    r.parent = chosen->parent;
    r.modifiedTime = recordModifiedTime(record, chosen->modifiedTime);
    r.recordNumber = le32(record.data(), 44);
    if (r.directory) {
        if (auto named = recordNameFromBytes(record, chosen->nameSpace)) {
            r.name = std::move(named->name);
            r.parent = named->parent;
        }
    }
    return r;
}

constexpr std::uint64_t kMaxExpectedRecords = 1u << 18;

NtfsScanResult scanNtfsBasic(const VolumeReader& volume, const PartitionParams& params, MftRunList& runList,
                             RecordSink& sink, ScanProgress& progress) {
    NtfsScanResult result;
    buildMftRunList(volume, params.Cluster0Start, params.mftStart, params.SPC, runList);
    result.totalSectors = runList.totalSectors();
    if (result.totalSectors == 0) return result;

    progress.setStatus(ScanStage::SearchingNtfsDirectories);
    progress.firstSector = 0;
    progress.lastSector = result.totalSectors;
    progress.currentSector = 0;
    SlotContext ctx{sink, progress, result};
    // One record per two sectors, most of them files; the hint is bounded so
    // that a damaged run list cannot make a large reservation.
    sink.expectEntries(static_cast<std::size_t>(std::min<std::uint64_t>(result.totalSectors / 2, kMaxExpectedRecords)));
    // One buffer for the whole scan; each chunk is read into it and its
    // 1024-byte slots are examined in place.
    std::vector<std::uint8_t> buffer(kChunkBytes);
    std::uint64_t recordNumber = 0;
    std::uint64_t done = 0;
    // Run lengths come from the disk: nothing lies past the device's end, so
    // the slots there are counted, not read one chunk at a time.
    const std::uint64_t deviceSectors = volume.device() ? volume.device()->size() / kSectorSize : 0;

    for (const MftRun& run : runList.runs()) {
        // Slots k = 0, 2, 4, ... below the run's length; each slot is one
        // record number, read or not.
        const std::uint64_t slots = (run.lengthSectors + 1) / 2;
        for (std::uint64_t slot = 0; slot < slots;) {
            if (progress.stopping()) return result;
            const std::uint64_t first = run.startSector + 2 * slot;
            if (run.startSector == 0 || first >= deviceSectors || first < run.startSector) {
                // A sparse run, or the rest of the run past the device: no record.
                recordNumber += slots - slot;
                done += 2 * (slots - slot);
                progress.currentSector = done;
                break;
            }
            const std::uint64_t chunkSlots = std::min<std::uint64_t>(slots - slot, kChunkSectors / 2);
            const std::size_t chunkBytes = static_cast<std::size_t>(chunkSlots) * kRecordSize;
            const storage::ReadResult got =
                volume.readCounted(first, static_cast<std::uint32_t>(2 * chunkSlots), buffer.data());
            const bool chunkRead = got.ok();
            // Slots past the end of the device read as empty, never as what
            // an earlier chunk left in the buffer.
            const std::size_t filled = chunkRead ? std::min(got.bytes, chunkBytes) : 0;
            std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(filled),
                      buffer.begin() + static_cast<std::ptrdiff_t>(chunkBytes), std::uint8_t{0});
            for (std::uint64_t i = 0; i < chunkSlots; ++i) {
                std::span<std::uint8_t> bytes(buffer.data() + i * kRecordSize, kRecordSize);
                // After a failed block read each slot is tried alone, so one
                // bad sector loses one record only.
                bool ok = chunkRead;
                if (!ok) ok = volume.read(first + 2 * i, kRecordSectors, bytes.data());
                if (ok) recordSlot(bytes, recordNumber, first + 2 * i, ctx);
                ++recordNumber;
                done += 2;
            }
            progress.currentSector = done;
            slot += chunkSlots;
        }
    }
    return result;
}

}  // namespace salvage::fs::ntfs
