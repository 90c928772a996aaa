#pragma once
// The Basic Search scan of an NTFS volume: every 1024-byte slot of the MFT is
// read through the MFT's run list. Directory records become DirRecords (self =
// record number, parent = the file name's parent); other named records become
// EntryRecords whose name and size the folder listing reads later. Deleted
// records are recorded like live ones.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/scan_progress.h"
#include "fs/ntfs/mft_run_list.h"
#include "fs/ntfs/ntfs_geometry.h"
#include "fs/record_sink.h"
#include "fs/volume_reader.h"

namespace salvage::fs::ntfs {

struct NtfsScanResult {
    std::uint64_t totalSectors = 0;  // of the MFT's runs; 0: nothing was read
    std::uint64_t folders = 0;       // directory records, the root included
    std::uint64_t files = 0;
};

// What one MFT record says of itself, from the file-name attribute of the
// first name space in kNameSpaceOrder.
struct FoundRecord {
    bool directory = false;
    bool deleted = false;
    std::uint64_t parent = 0;  // record number of the parent (48 bits)
    // When the file's data last changed (recordModifiedTime).
    std::uint64_t modifiedTime = 0;
    std::uint64_t recordNumber = 0;   // the 32-bit number at 44 of the header
    std::optional<std::string> name;  // directories only, when it can be read
};

// Applies the fixups to `record` (1024 bytes) and reads it; nullopt for
// anything but a whole record with a file name.
std::optional<FoundRecord> readFoundRecord(std::span<std::uint8_t> record);

// `geometry` gives the volume start, the MFT and the cluster size;
// `runList` is rebuilt and stays for the listing and saving of the scan.
// Progress: lastSector = the MFT's sectors, currentSector = sectors done;
// stops between slots when a stop is requested.
NtfsScanResult scanNtfsBasic(const VolumeReader& volume, const NtfsGeometry& geometry, MftRunList& runList,
                             RecordSink& sink, ScanProgress& progress);

}  // namespace salvage::fs::ntfs
