#include "fs/ntfs/ntfs_basic_scan.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fs/ntfs/ntfs_record.h"

namespace salvage::fs::ntfs {
namespace {

constexpr std::uint32_t kChunkSectors = 2048;  // 1 MiB per read

struct SlotContext {
    RecordSink& sink;
    ScanProgress& progress;
    NtfsScanResult& result;
};

void recordSlot(std::span<std::uint8_t> slot, std::uint64_t recordNumber, std::uint64_t sector, SlotContext& ctx) {
    if (!hasFileSignature(slot)) return;
    applyFixups(slot);
    std::optional<RecordName> found;
    for (const std::uint8_t space : kNameSpaceOrder)
        if ((found = recordNameFromBytes(slot, space))) break;
    if (!found) return;

    if (isDirectoryRecord(slot)) {
        ++ctx.result.folders;
        if (found->name == ".") return;  // the root directory itself
        ctx.progress.folderCount.fetch_add(1, std::memory_order_relaxed);
        results::DirRecord dir;
        dir.Name = std::move(found->name);
        dir.Sector = 0;
        dir.self = recordNumber;
        dir.parent = found->parent;
        dir.date = static_cast<std::uint16_t>(found->creationTime & 0xFFFF);
        dir.time = 0;
        dir.Deleted = !isInUse(slot);
        ctx.sink.addDirRecord(std::move(dir));
        return;
    }
    ++ctx.result.files;
    ctx.progress.fileCount.fetch_add(1, std::memory_order_relaxed);
    results::EntryRecord entry;
    entry.parent = found->parent;
    entry.sector = sector;
    entry.dateTime = std::to_string(found->creationTime);
    entry.deleted = !isInUse(slot);
    ctx.sink.addEntryRecord(std::move(entry));
}

}  // namespace

NtfsScanResult scanNtfsBasic(const VolumeReader& volume, const PartitionParams& params, MftRunList& runList,
                             RecordSink& sink, ScanProgress& progress) {
    NtfsScanResult result;
    buildMftRunList(volume, params.Cluster0Start, params.mftStart, params.SPC, runList);
    result.totalSectors = runList.totalSectors();
    if (result.totalSectors == 0) return result;

    progress.setStatus(kNtfsScanStatus);
    progress.firstSector = 0;
    progress.lastSector = result.totalSectors;
    progress.currentSector = 0;
    SlotContext ctx{sink, progress, result};
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kChunkSectors) * kSectorSize);
    std::uint64_t recordNumber = 0;
    std::uint64_t done = 0;

    for (const MftRun& run : runList.runs()) {
        // Slots k = 0, 2, 4, ... below the run's length; each slot is one
        // record number, read or not.
        const std::uint64_t slots = (run.lengthSectors + 1) / 2;
        for (std::uint64_t slot = 0; slot < slots;) {
            if (progress.stopping()) return result;
            const std::uint64_t chunkSlots = std::min<std::uint64_t>(slots - slot, kChunkSectors / 2);
            const std::uint64_t first = run.startSector + 2 * slot;
            std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
            const bool chunkRead = run.startSector != 0 &&
                                   volume.read(first, static_cast<std::uint32_t>(2 * chunkSlots), buffer.data());
            for (std::uint64_t i = 0; i < chunkSlots; ++i) {
                std::span<std::uint8_t> bytes(buffer.data() + i * kRecordSize, kRecordSize);
                // After a failed block read each slot is tried alone, so one
                // bad sector loses one record only.
                bool ok = chunkRead;
                if (!ok && run.startSector != 0) ok = volume.read(first + 2 * i, kRecordSectors, bytes.data());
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
