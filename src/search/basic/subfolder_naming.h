#pragma once
// Giving the child folders of a results-tree folder the names that the
// folder's own FAT directory holds for them.

#include <cstdint>
#include <vector>

#include "fs/fat/subfolder_names.h"
#include "fs/volume.h"
#include "results/results_tree.h"

namespace salvage::search {

// Renames the children of `folderItem` whose node has self = an entry's
// cluster and parent = `folderCluster`, and marks them deleted when the entry
// is. In Deep Search a name one of the item's other children already has
// gets "_" and the self number appended.
void nameSubfolders(results::ResultsTree& tree, results::TreeItem folderItem, std::uint32_t folderCluster,
                    const std::vector<fs::SubfolderName>& names, bool deepSearch);

// Reads the folder's directory along its listing chain and names its
// children from every sector, until the end of the directory or a cancel.
void nameSubfoldersFromDirectory(const fs::SubfolderNamingContext& ctx, results::ResultsTree& tree,
                                 results::TreeItem folderItem, std::uint32_t folderCluster, bool deepSearch = false);

// Names the folder's children from the names the volume reads in the
// folder's own directory (request.folderCluster), sector by sector, until the
// end of the directory or a cancel.
void nameSubfoldersFromDirectory(const fs::Volume& volume, const fs::SubfolderRequest& request,
                                 results::ResultsTree& tree, results::TreeItem folderItem, bool deepSearch = false);

}  // namespace salvage::search
