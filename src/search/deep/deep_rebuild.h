#pragma once
// Hangs the directory clusters of a Deep Search of FAT into the results
// tree, one file system after the other, each folder tagged with its file
// system's Cluster0Start so that folders of different file systems with the
// same cluster number stay apart.

#include "fs/volume_reader.h"
#include "search/deep/deep_search.h"

namespace salvage::search::deep {

// Turns the directory rows into folder records and places what can be
// placed. Incremental runs (while the sweep runs) take file system 1 only
// and leave the lost folders to the final run, which places everything and
// puts what has no parent under "KVR_Miscellaneous".
void arrangeDeepFolders(const fs::VolumeReader& device, DeepSearchState& state, bool incremental);

// The rebuild after the sweep and the analysis: the final arrangement, with
// file system 1's parameters in the target afterwards.
void runDeepRebuild(const fs::VolumeReader& device, DeepSearchState& state);

}  // namespace salvage::search::deep
