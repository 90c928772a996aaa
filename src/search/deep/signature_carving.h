#pragma once
// Deep Search, after the rebuild: the clusters of each file system found
// that nothing claims (no cluster its allocation map marks in use: the FAT,
// the exFAT allocation bitmap, the NTFS $Bitmap; no run of a file or folder
// the results list; no directory cluster, entry set, file record or index
// record the sweep found) are carved in one more pass over only those
// clusters, and what the carving finds goes into a folder "Files found by
// their signatures" of that file system, one sub-folder per type.

#include <vector>

#include "search/deep/deep_search.h"
#include "search/signature/carve_pass.h"

namespace salvage::search::deep {

// The spans merged: ordered, apart, none empty.
std::vector<signature::SectorSpan> mergeSpans(std::vector<signature::SectorSpan> spans);

// Nothing when state.signatureDefinitions is not set or the scan was stopped.
void carveUnclaimedClusters(storage::SectorReader& reader, DeepSearchState& state);

}  // namespace salvage::search::deep
