/*
 * Joins the volume side of a save to the copying side: one function opens a scan target's volume,
 * the other asks that volume where an entry's data lies, packs the answer into a WriteRequest and
 * passes both to writeRecoveredFile.
 */
#include "save/file_writers.h"

#include "fs/driver.h"
#include "fs/entry_time_text.h"
#include "save/file_data_reader.h"
#include "save/save_messages.h"

namespace salvage::save {

SaveVolume saveVolumeFor(storage::SectorReader& reader, const fs::ScanTarget& target,
                         std::shared_ptr<const fs::AllocationMap> allocation) {
    return fs::openTargetVolume(fs::VolumeReader{reader.openDevice(target.devicePath)}, target, std::move(allocation));
}

WriteOutcome writeEntryFile(SaveSession& session, SavePrompts& prompts, const fs::Volume& volume,
                            const std::string& targetPath, const results::FileEntry& entry, std::string* writtenPath,
                            RecordedTime time) {
    EntryData where = entryData(volume, entry);
    auto& data = where.data;
    if (!data) {
        // Recorded here because writeRecoveredFile, which gives the other entries their ledger
        // line, is not reached.
        session.ledger.record({FileOutcome::NotWritten, OutcomeReason::NothingToWrite, targetPath, {}, 0, entry.size});
        return WriteOutcome::NotWritten;
    }
    WriteRequest request;
    request.targetPath = targetPath;
    request.name = entry.name;
    request.size = entry.size;
    request.memoryMessage = volume.driver().memoryErrorText();
    request.cutAtVolumeEnd = where.cutAtVolumeEnd;
    if (time == RecordedTime::Apply) request.modifiedTime = fs::fileTimeInstant(entry.modified);
    const WriteOutcome outcome = writeRecoveredFile(session, prompts, volume, request, *data, writtenPath);
    // Written also covers a file cut at the volume's end, so one file can count both here and in
    // filesCutAtVolumeEnd.
    if (entry.deleted && outcome == WriteOutcome::Written && volume.dataOverwritten(*data))
        session.filesOverwritten += 1;
    return outcome;
}

}  // namespace salvage::save
