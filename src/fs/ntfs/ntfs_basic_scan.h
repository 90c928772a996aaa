#pragma once
// The Basic Search scan of an NTFS volume: every 1024-byte slot of the MFT is
// read through the MFT's run list. Directory records become DirRecords (self =
// record number, parent = the file name's parent); other named records become
// EntryRecords whose name and size the folder listing reads later. Deleted
// records are recorded like live ones.

#include <cstdint>

#include "common/partition_params.h"
#include "common/scan_progress.h"
#include "fs/ntfs/mft_run_list.h"
#include "fs/record_sink.h"
#include "fs/volume_reader.h"

namespace salvage::fs::ntfs {

struct NtfsScanResult {
    std::uint64_t totalSectors = 0;  // of the MFT's runs; 0: nothing was read
    std::uint64_t folders = 0;       // directory records, the root included
    std::uint64_t files = 0;
};

// `params` are the scan's targetParams (Cluster0Start, mftStart, SPC);
// `runList` is rebuilt and stays for the listing and saving of the scan.
// Progress: lastSector = the MFT's sectors, currentSector = sectors done;
// stops between slots when a stop is requested.
NtfsScanResult scanNtfsBasic(const VolumeReader& volume, const PartitionParams& params, MftRunList& runList,
                             RecordSink& sink, ScanProgress& progress);

}  // namespace salvage::fs::ntfs
