#pragma once
// The file list of one folder of a scan's EntryVector (exFAT and NTFS): the
// folder's records are listed by their volume, and what an NTFS listing read
// from their MFT records (names, sizes, times) is kept in the vector, so that
// listing the folder again reads only what is still missing.

#include <cstdint>
#include <vector>

#include "common/file_row.h"
#include "fs/volume.h"
#include "results/entry_vector.h"

namespace salvage::search {

// `request` gives everything but the records, which are the folder's own.
void listEntryFolder(const fs::Volume& volume, results::EntryVector& entries, std::uint64_t self,
                     fs::FolderRequest request, std::vector<results::FileRow>& rows);

}  // namespace salvage::search
