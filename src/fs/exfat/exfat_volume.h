#pragma once
// An exFAT volume: files from the records the scan collected, their data
// along the FAT chain or contiguous.

#include "fs/exfat/exfat_geometry.h"
#include "fs/volume.h"

namespace salvage::fs::exfat {

class ExfatVolume : public Volume {
public:
    ExfatVolume(const VolumeReader& device, const ExfatGeometry& geometry, VolumeSetup setup);

    const ExfatGeometry& geometry() const { return geometry_; }

    // Along the FAT chain when the stream does not say NoFatChain and the
    // chain is complete and exactly as long as the size needs; for a deleted
    // file only when, in addition, the allocation map marks none of the
    // chain's clusters in use (no live file owns them). A deleted file
    // without NoFatChain whose chain is not followed so is read around the
    // clusters the map marks in use when its first cluster is free.
    // Otherwise one contiguous stretch from the entry's data sector.
    std::optional<FileData> fileData(const results::FileEntry& entry) const override;
    // exFAT entries carry their names and sizes; an entry whose first data
    // sectors cannot be read is passed over (Unreadable).
    EntryCompletion completeEntry(results::FileEntry& entry) const override;
    // The folder's records as rows (fs/exfat/exfat_folder_list.h).
    void listFolder(const FolderRequest& request, std::vector<results::FileRow>& rows) const override;

protected:
    std::uint32_t clusterSectors() const override { return geometry_.SPC; }
    std::optional<std::uint64_t> clusterZeroSector() const override;
    std::optional<std::uint64_t> clusterAreaEnd() const override;

private:
    ExfatGeometry geometry_;
};

}  // namespace salvage::fs::exfat
