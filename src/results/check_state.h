#pragma once
// The three-state check boxes of the results tree.

#include "results/results_tree.h"

namespace salvage::results {

// A click on an item's check box. A checked or partly checked item becomes
// unchecked with everything below it, otherwise checked with everything
// below it; then each ancestor, nearest first, takes the state its children
// share, or partly checked when they differ.
void toggleCheck(ResultsTree& tree, TreeItem item);

// An item counts as checked when its state is not Unchecked (partly counts).
bool isChecked(const ResultsTree& tree, TreeItem item);

}  // namespace salvage::results
