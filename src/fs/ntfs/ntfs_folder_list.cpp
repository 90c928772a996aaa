#include "fs/ntfs/ntfs_folder_list.h"

#include <array>
#include <charconv>

#include "common/bytes.h"
#include "fs/entry_list_rows.h"
#include "fs/entry_time_text.h"
#include "fs/ntfs/file_time.h"
#include "fs/ntfs/ntfs_geometry.h"
#include "fs/ntfs/ntfs_record.h"

namespace salvage::fs::ntfs {
namespace {

// The file time the record gives; texts a loaded log kept for the record
// keep their other two.
void setModifiedTime(results::EntryRecord& record, std::uint64_t fileTime) {
    record.modified = FileTime::windowsTime(fileTime);
    if (record.logTimeTexts) {
        results::EntryTimeTexts texts = *record.logTimeTexts;
        texts.dateTime = std::to_string(fileTime);
        setEntryTimeFromTexts(record, std::move(texts));
    }
}

// Reads the record's name, size and time from its MFT record; false when the
// record is beyond the limit or cannot be read.
bool readFileRecord(const VolumeReader& volume, results::EntryRecord& record, ScanTarget& target,
                    PartitionParams* workingParams) {
    if (target.byteLimit != 0 && (record.sector > target.byteLimit / kSectorSize)) return false;
    std::array<std::uint8_t, kMaxRecordSize> buffer{};
    const std::uint32_t sectors = NtfsGeometry::from(target.targetParams).recordSectors();
    const std::span<std::uint8_t> bytes(buffer.data(), std::size_t{sectors} * kSectorSize);
    if (!volume.read(record.sector, sectors, bytes.data()) || !applyFixups(bytes)) return false;
    std::optional<FileNameResult> found;
    if (record.name.empty()) found = readUsableFileName(bytes);
    const std::string& name = found ? found->name : record.name;
    const std::uint64_t size = readDataSize(bytes, name).value_or(0);
    if (found && !found->name.empty()) {
        record.name = found->name;
        if (const std::uint64_t modified = recordModifiedTime(bytes, found->modifiedTime); modified > 0)
            setModifiedTime(record, modified);
        record.deleted = !isInUse(bytes);
        if (found->name == "$MFTMirr" && sectors == kRecordSectors) {
            const std::uint64_t mirror = readDataSize(bytes, found->name).value_or(found->dataSize);
            if (const auto spc = clusterSizeFromMftMirr(mirror, target.targetParams.SPC)) {
                target.targetParams.SPC = *spc;
                if (workingParams) workingParams->SPC = *spc;
            }
        }
    }
    record.size = size;
    return true;
}

}  // namespace

void listNtfsFolder(const VolumeReader& volume, std::span<results::EntryRecord> records, ScanTarget& target,
                    PartitionParams* workingParams, std::vector<results::FileRow>& rows, const FolderListHooks& hooks) {
    EntryRowWriter writer(rows, hooks);
    for (auto& record : records) {
        if (hooks.isCancelled()) return;
        record.name = trimSpaces(record.name);
        if (record.name.empty() || record.size == 0) {
            if (!readFileRecord(volume, record, target, workingParams)) continue;
        }
        if (record.name.empty()) continue;
        const FileTimeText text = formatFileTime(parseFileTime(entryTimeTexts(record).dateTime));
        writer.add(record, record.name, text.date, text.time);
    }
}

}  // namespace salvage::fs::ntfs
