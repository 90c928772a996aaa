#include "fs/ntfs/ntfs_volume.h"

#include <array>

#include "fs/ntfs/ntfs_file_data.h"
#include "fs/ntfs/ntfs_folder_list.h"
#include "fs/ntfs/ntfs_record.h"

namespace salvage::fs::ntfs {

NtfsVolume::NtfsVolume(const VolumeReader& device, const NtfsGeometry& geometry, VolumeSetup setup)
    : Volume(FileSystemKind::Ntfs, device, std::move(setup)), geometry_(geometry) {}

std::span<std::uint8_t> NtfsVolume::readRecord(std::uint64_t sector, std::array<std::uint8_t, kMaxRecordSize>& buffer) const {
    static_assert(kMaxRecordSize == 4096);
    const std::uint32_t sectors = geometry_.recordSectors();
    if (!read(sector, sectors, buffer.data())) return {};
    return std::span(buffer.data(), std::size_t{sectors} * kSectorSize);
}

std::optional<FileData> NtfsVolume::fileData(const results::FileEntry& entry) const {
    std::array<std::uint8_t, kMaxRecordSize> buffer{};
    const std::span<std::uint8_t> record = readRecord(entry.sector, buffer);
    if (record.empty()) return std::nullopt;
    applyFixups(record);
    return ntfsFileData(record, entry.size, NtfsLayout{geometry_.Cluster0Start, geometry_.SPC, setup().recognisedOffset});
}

EntryCompletion NtfsVolume::completeEntry(results::FileEntry& entry) const {
    std::array<std::uint8_t, kMaxRecordSize> buffer{};
    const std::span<std::uint8_t> bytes = readRecord(entry.sector, buffer);
    if (bytes.empty()) return EntryCompletion::Unreadable;
    if (!entry.name.empty() && entry.size != 0) return EntryCompletion::Complete;
    applyFixups(bytes);
    if (entry.name.empty()) {
        if (const auto found = readUsableFileName(bytes)) entry.name = found->name;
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
