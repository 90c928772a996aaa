#include "results/check_state.h"

#include <vector>

namespace salvage::results {

bool isChecked(const ResultsTree& tree, TreeItem item) {
    const CheckState s = tree.checkState(item);
    return s == CheckState::Checked || s == CheckState::Partly;
}

void toggleCheck(ResultsTree& tree, TreeItem item) {
    if (!tree.contains(item)) return;
    const CheckState target = isChecked(tree, item) ? CheckState::Unchecked : CheckState::Checked;

    std::vector<TreeItem> pending{item};  // the item and all its descendants
    while (!pending.empty()) {
        TreeItem current = pending.back();
        pending.pop_back();
        tree.setCheckState(current, target);
        for (TreeItem child : tree.children(current)) pending.push_back(child);
    }

    for (TreeItem up = tree.parent(item); up != kNoItem; up = tree.parent(up)) {
        bool allSame = true;
        for (TreeItem child : tree.children(up))
            if (tree.checkState(child) != target) allSame = false;
        tree.setCheckState(up, allSame ? target : CheckState::Partly);
    }
}

}  // namespace salvage::results
