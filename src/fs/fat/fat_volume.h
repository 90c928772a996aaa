#pragma once
// A FAT16 or FAT32 volume: files along their cluster chains, folders from
// their directory clusters.

#include "fs/fat/fat_geometry.h"
#include "fs/volume.h"

namespace salvage::fs {

class FatVolume : public Volume {
public:
    // `kind` is Fat16 or Fat32: the width of the FAT's cells.
    FatVolume(FileSystemKind kind, const VolumeReader& device, const FatGeometry& geometry, VolumeSetup setup);

    const FatGeometry& geometry() const { return geometry_; }

    // Along the file's cluster chain when the chain in FAT 1 (else FAT 2) is
    // complete and as long as the size needs, else from the entry's
    // (effective) first cluster: a deleted file around the clusters the
    // allocation map marks in use when its first cluster is free, otherwise
    // contiguously.
    std::optional<FileData> fileData(const results::FileEntry& entry) const override;
    // FAT entries carry everything: always Complete.
    EntryCompletion completeEntry(results::FileEntry& entry) const override;
    // The folder's files (fs/fat/fat_folder_listing.h), Basic list columns;
    // the hooks' entryOverwritten is asked for each deleted file with data.
    void listFolder(const FolderRequest& request, std::vector<results::FileRow>& rows) const override;
    // Along the folder's listing chain (fs/fat/subfolder_names.h).
    void readSubfolderNames(const SubfolderRequest& request, const SubfolderSink& found) const override;

protected:
    std::uint32_t clusterSectors() const override { return geometry_.SPC; }
    std::optional<std::uint64_t> clusterZeroSector() const override;
    std::optional<std::uint64_t> clusterAreaEnd() const override;

private:
    FatGeometry geometry_;
};

}  // namespace salvage::fs
