#include "save/file_writers.h"

#include "fs/driver.h"
#include "fs/entry_time_text.h"
#include "save/save_messages.h"

namespace salvage::save {

SaveVolume saveVolumeFor(storage::SectorReader& reader, const fs::ScanTarget& target,
                         std::shared_ptr<const fs::AllocationMap> allocation) {
    return fs::openTargetVolume(fs::VolumeReader{reader.openDevice(target.devicePath)}, target, std::move(allocation));
}

WriteOutcome writeEntryFile(SaveSession& session, SavePrompts& prompts, const fs::Volume& volume,
                            const std::string& targetPath, const results::FileEntry& entry, std::string* writtenPath,
                            RecordedTime time) {
    auto data = entry.signatureData.empty() ? volume.fileData(entry) : fs::signatureFileData(entry);
    if (!data) {
        session.ledger.record({FileOutcome::NotWritten, OutcomeReason::NothingToWrite, targetPath, {}, 0, entry.size});
        return WriteOutcome::NotWritten;
    }
    // Nothing past the volume's end belongs to the file, whatever its entry
    // or run list says: a damaged size or run would otherwise be written out
    // as gigabytes of the disk beyond, or of zeros past the device's end.
    bool cut = false;
    if (const auto end = volume.dataEndSector())
        cut = fs::cutDataAt(*data, *end) && fs::coveredBytes(*data) < entry.size;
    WriteRequest request{targetPath, entry.name, entry.size, volume.driver().memoryErrorText(), std::nullopt, cut};
    if (time == RecordedTime::Apply) request.modifiedTime = fs::fileTimeInstant(entry.modified);
    const WriteOutcome outcome = writeRecoveredFile(session, prompts, volume, request, *data, writtenPath);
    if (entry.deleted && outcome == WriteOutcome::Written && volume.dataOverwritten(*data))
        session.filesOverwritten += 1;
    return outcome;
}

}  // namespace salvage::save
