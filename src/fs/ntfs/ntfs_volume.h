#pragma once
// An NTFS volume: files from their MFT records, data resident in the record
// or along its run list.

#include <array>
#include <span>

#include "fs/ntfs/ntfs_geometry.h"
#include "fs/volume.h"

namespace salvage::fs::ntfs {

class NtfsVolume : public Volume {
public:
    NtfsVolume(const VolumeReader& device, const NtfsGeometry& geometry, VolumeSetup setup);

    const NtfsGeometry& geometry() const { return geometry_; }

    // The unnamed data attribute of the MFT record at the entry's sector;
    // nullopt when the record cannot be read or its resident content does
    // not fit the record.
    std::optional<FileData> fileData(const results::FileEntry& entry) const override;
    // Basic Search leaves names and sizes to be read from the file record
    // when first needed: an entry without a name or with size 0 takes them
    // from its record (Completed). Unreadable when the record cannot be read.
    EntryCompletion completeEntry(results::FileEntry& entry) const override;
    // The folder's records as rows (fs/ntfs/ntfs_folder_list.h).
    void listFolder(const FolderRequest& request, std::vector<results::FileRow>& rows) const override;

protected:
    std::uint32_t clusterSectors() const override { return geometry_.SPC; }
    std::optional<std::uint64_t> clusterZeroSector() const override;
    std::uint64_t firstDataCluster() const override { return 0; }

private:
    // The MFT record at `sector`, read into `buffer`: as long as the
    // volume's records; empty when it cannot be read.
    std::span<std::uint8_t> readRecord(std::uint64_t sector, std::array<std::uint8_t, 4096>& buffer) const;

    NtfsGeometry geometry_;
};

}  // namespace salvage::fs::ntfs
