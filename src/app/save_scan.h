#pragma once
// The save engine's view of a finished Basic Search: its results (folders
// and their files, as the file list shows them) and the scanned volume.
// The desktop program and the command line build their saves from it.

#include "save/save_engine.h"
#include "search/basic/basic_search.h"
#include "storage/sector_reader.h"

namespace salvage::app {

// The content check every save and `cat` run on the files they write whole
// (SaveScan::damageCheck); empty while no checker is wired in: no file is
// found damaged.
save::DamageCheck contentDamageCheck();

// `reader` and `state` must outlive the returned value; its damageCheck is
// contentDamageCheck().
save::SaveScan saveScanOf(storage::SectorReader& reader, search::BasicSearchState& state);

// The tree item a folder row of the file list stands for; kNoItem when the
// row is a file's, names none, or names an item the tree no longer holds.
results::TreeItem folderItemOfRow(const results::ResultsTree& tree, const results::FileRow& row);

}  // namespace salvage::app
