#include "fs/ntfs/ntfs_volume.h"

#include <array>

#include "fs/ntfs/ntfs_file_data.h"
#include "fs/ntfs/ntfs_folder_list.h"
#include "fs/ntfs/ntfs_record.h"

namespace salvage::fs::ntfs {

NtfsVolume::NtfsVolume(const VolumeReader& device, const NtfsGeometry& geometry, VolumeSetup setup)
    : Volume(FileSystemKind::Ntfs, device, std::move(setup)), geometry_(geometry) {}

std::optional<FileData> NtfsVolume::fileData(const results::FileEntry& entry) const {
    std::array<std::uint8_t, kRecordSize> record{};
    if (!read(entry.sector, kRecordSectors, record.data())) return std::nullopt;
    applyFixups(record);
    return ntfsFileData(record, entry.size, NtfsLayout{geometry_.Cluster0Start, geometry_.SPC, setup().recognisedOffset});
}

EntryCompletion NtfsVolume::completeEntry(results::FileEntry& entry) const {
    std::array<std::uint8_t, kRecordSize> bytes{};
    if (!read(entry.sector, kRecordSectors, bytes.data())) return EntryCompletion::Unreadable;
    if (!entry.name.empty() && entry.size != 0) return EntryCompletion::Complete;
    applyFixups(bytes);
    if (entry.name.empty()) {
        for (const std::uint8_t nameSpace : kNameSpaceOrder) {
            const auto found = readFileNameAttribute(bytes, nameSpace, true);
            if (found && !found->name.empty()) {
                entry.name = found->name;
                break;
            }
        }
    }
    entry.size = readDataSize(bytes, entry.name).value_or(0);
    return EntryCompletion::Completed;
}

void NtfsVolume::listFolder(const FolderRequest& request, std::vector<results::FileRow>& rows) const {
    // The listing corrects SPC in the target's parameters it is given.
    ScanTarget target;
    target.byteLimit = setup().byteLimit;
    if (request.targetParams)
        target.targetParams = *request.targetParams;
    else
        geometry_.storeInto(target.targetParams);
    listNtfsFolder(device(), request.records, target, request.workingParams, rows, request.hooks);
    if (request.targetParams) request.targetParams->SPC = target.targetParams.SPC;
}

std::optional<std::uint64_t> NtfsVolume::clusterZeroSector() const {
    const std::uint64_t start = geometry_.Cluster0Start;
    if (start < setup().recognisedOffset) return std::nullopt;
    return start - setup().recognisedOffset;
}

}  // namespace salvage::fs::ntfs
