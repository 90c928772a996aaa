#include "search/basic/subfolder_naming.h"

#include <string>

namespace salvage::search {

void nameSubfolders(results::ResultsTree& tree, results::TreeItem folderItem, std::uint32_t folderCluster,
                    const std::vector<fs::SubfolderName>& names, bool deepSearch) {
    if (names.empty()) return;
    const auto children = tree.children(folderItem);
    for (const fs::SubfolderName& entry : names) {
        for (results::TreeItem child : children) {
            const auto node = tree.folderNode(child);
            if (!node || node->self != entry.cluster || node->parent != folderCluster) continue;
            std::string name = entry.name;
            if (deepSearch) {
                for (results::TreeItem sibling : children) {
                    if (sibling != child && tree.text(sibling) == name) {
                        name += "_" + std::to_string(node->self);
                        break;
                    }
                }
            }
            tree.setText(child, name);
            tree.updateFolderNode(child, [&](results::FolderNode& n) {
                n.name = name;
                if (entry.deleted) n.deleted = 1;
            });
            break;
        }
    }
}

void nameSubfoldersFromDirectory(const fs::SubfolderNamingContext& ctx, results::ResultsTree& tree,
                                 results::TreeItem folderItem, std::uint32_t folderCluster, bool deepSearch) {
    fs::readSubfoldersFromDirectory(ctx, folderCluster, [&](const std::vector<fs::SubfolderName>& names) {
        nameSubfolders(tree, folderItem, folderCluster, names, deepSearch);
    });
}

void nameSubfoldersFromDirectory(const fs::Volume& volume, const fs::SubfolderRequest& request,
                                 results::ResultsTree& tree, results::TreeItem folderItem, bool deepSearch) {
    volume.readSubfolderNames(request, [&](const std::vector<fs::SubfolderName>& names) {
        nameSubfolders(tree, folderItem, request.folderCluster, names, deepSearch);
    });
}

}  // namespace salvage::search
