#pragma once
// Results a test builds by hand for the save engine: a tree, and either the
// listings of FAT folders by their first cluster (0: the root) or the file
// records of exFAT / NTFS folders by parent number (5: the root).

#include <cstdint>
#include <functional>
#include <vector>

#include "results/results_tree.h"
#include "results/scan_results.h"

namespace salvage::test {

class TestScanResults final : public results::ScanResults {
public:
    using Listing = std::function<std::vector<results::FileRow>(std::uint64_t cluster)>;

    TestScanResults(const results::ResultsTree& tree, Listing listing) : tree_(tree), listing_(std::move(listing)) {}
    TestScanResults(const results::ResultsTree& tree, results::EntryVector& entries) : tree_(tree), entries_(&entries) {}

    const results::ResultsTree& tree() const override { return tree_; }
    std::vector<results::FileRow> folderRows(results::TreeItem item) override {
        return listing_ ? listing_(self(item)) : std::vector<results::FileRow>{};
    }
    std::vector<results::FolderFile> folderFiles(results::TreeItem item) override {
        if (entries_) return results::keptFolderFiles(*entries_, self(item));
        const std::uint64_t s = self(item);
        if (item != tree_.firstItem() && (s == 0 || s == results::kMiscellaneousSelf)) return {};
        return results::listedFolderFiles(folderRows(item));
    }
    void keepCompleted(const results::FolderFile& file) override {
        if (entries_) results::keepCompletedEntry(*entries_, file);
    }

private:
    std::uint64_t self(results::TreeItem item) const {
        if (item == tree_.firstItem()) return entries_ ? 5 : 0;
        const auto node = tree_.folderNode(item);
        return node ? node->self : 0;
    }

    const results::ResultsTree& tree_;
    Listing listing_;
    results::EntryVector* entries_ = nullptr;
};

}  // namespace salvage::test
