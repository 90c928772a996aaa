#include "fs/ntfs/ntfs_basic_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "common/bytes.h"
#include "fs/ntfs/ntfs_record.h"
#include "fs/time_fields.h"
#include "storage/sweep.h"

namespace salvage::fs::ntfs {
namespace {

constexpr std::uint32_t kChunkSectors = 2048;  // 1 MiB per read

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

namespace {

// Takes the 1024-byte slots of one run of the MFT as the sweep hands its
// sectors over: in place when a slot lies whole in one run of sectors, else
// put together from two. A slot with a missing sector holds no record.
class MftSlotSweep final : public storage::SweepVisitor {
public:
    MftSlotSweep(SlotContext& ctx, std::uint64_t& recordNumber, std::uint64_t& done)
        : ctx_(ctx), recordNumber_(recordNumber), done_(done) {}

    // A run of the MFT from `startSector`, counted on from `done_`.
    void beginRun(std::uint64_t startSector) {
        runStart_ = startSector;
        runDone_ = done_;
        half_ = false;
    }
    // The slots of the run the sweep did not reach (past the device, or cut
    // there), counted without a record; `slots` is the run's slot count.
    void endRun(std::uint64_t slots) {
        const std::uint64_t left = slots - std::min(slots, (done_ - runDone_) / 2);
        recordNumber_ += left;
        done_ += 2 * left;
        half_ = false;
    }

    std::uint64_t sectors(std::uint64_t first, std::span<std::uint8_t> bytes) override {
        const std::uint64_t count = bytes.size() / kSectorSize;
        std::uint64_t s = 0;
        if (half_ && count > 0) {
            std::memcpy(slot_.data() + kSectorSize, bytes.data(), kSectorSize);
            finishSlot(halfBad_ ? std::span<std::uint8_t>{} : std::span<std::uint8_t>(slot_));
            s = 1;
        }
        for (; s + 2 <= count; s += 2) finishSlot(bytes.subspan(s * kSectorSize, kRecordSize));
        if (s < count) {
            std::memcpy(slot_.data(), bytes.data() + s * kSectorSize, kSectorSize);
            half_ = true;
            halfBad_ = false;
        }
        return first + count;
    }

    void missing(std::uint64_t /*first*/, std::uint64_t count) override {
        for (std::uint64_t s = 0; s < count; ++s) {
            if (half_) {
                finishSlot({});
            } else {
                half_ = true;
                halfBad_ = true;
            }
        }
    }

    std::uint64_t shown(std::uint64_t sector) const override { return runDone_ + (sector - runStart_); }

private:
    // The slot that begins two sectors before where the sweep stands; no
    // bytes when it could not be read whole.
    void finishSlot(std::span<std::uint8_t> bytes) {
        half_ = false;
        const std::uint64_t sector = runStart_ + (done_ - runDone_);
        if (!bytes.empty()) recordSlot(bytes, recordNumber_, sector, ctx_);
        ++recordNumber_;
        done_ += 2;
    }

    SlotContext& ctx_;
    std::uint64_t& recordNumber_;
    std::uint64_t& done_;
    std::uint64_t runStart_ = 0;
    std::uint64_t runDone_ = 0;
    std::array<std::uint8_t, kRecordSize> slot_{};
    bool half_ = false;     // slot_ holds the first sector of a slot
    bool halfBad_ = false;  // ... which could not be read
};

}  // namespace

NtfsScanResult scanNtfsBasic(const VolumeReader& volume, const NtfsGeometry& geometry, MftRunList& runList,
                             RecordSink& sink, ScanProgress& progress) {
    NtfsScanResult result;
    buildMftRunList(volume, geometry.Cluster0Start, geometry.mftStart, geometry.SPC, runList);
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
    std::uint64_t recordNumber = 0;
    std::uint64_t done = 0;  // sectors of the MFT gone through: the progress
    // Run lengths come from the disk: nothing lies past the device's end, so
    // the slots there are counted, not read.
    const std::uint64_t deviceSectors = volume.device() ? volume.device()->size() / kSectorSize : 0;
    MftSlotSweep slots(ctx, recordNumber, done);

    for (const MftRun& run : runList.runs()) {
        if (progress.stopping()) return result;
        // Slots k = 0, 2, 4, ... below the run's length; each slot is one
        // record number, read or not. A sparse run holds no record.
        const std::uint64_t slotCount = (run.lengthSectors + 1) / 2;
        slots.beginRun(run.startSector);
        if (run.startSector != 0 && run.startSector < deviceSectors) {
            const std::uint64_t room = deviceSectors - run.startSector;
            const std::uint64_t sectors = slotCount > room / 2 ? room : 2 * slotCount;
            const storage::SweepEnd swept = storage::sweep(
                *volume.device(), {run.startSector, run.startSector + sectors}, kChunkSectors, slots, &progress);
            if (swept.reason == storage::SweepEnd::Reason::Stopped) return result;
        }
        slots.endRun(slotCount);
        progress.currentSector = done;
    }
    return result;
}

}  // namespace salvage::fs::ntfs
