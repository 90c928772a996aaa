#include "gui/results/tree_notice_queue.h"

#include <utility>

namespace salvage::gui {

std::vector<TreeNoticeQueue::Notice> TreeNoticeQueue::take() {
    std::lock_guard lock(mutex_);
    wakePending_ = false;
    return std::exchange(notices_, {});
}

void TreeNoticeQueue::discard() {
    std::lock_guard lock(mutex_);
    notices_.clear();
}

void TreeNoticeQueue::push(Notice notice) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        // Whatever came before a clear is gone from the tree.
        if (notice.kind == Kind::Cleared) notices_.clear();
        notices_.push_back(notice);
        wake = !wakePending_;
        wakePending_ = true;
    }
    if (wake && wake_) wake_();
}

void TreeNoticeQueue::itemInserted(results::TreeItem item, results::TreeItem parent) {
    push({Kind::Inserted, item, parent});
}

void TreeNoticeQueue::itemChanged(results::TreeItem item) { push({Kind::Changed, item, results::kNoItem}); }

void TreeNoticeQueue::childrenReordered(results::TreeItem parent) { push({Kind::Reordered, parent, results::kNoItem}); }

void TreeNoticeQueue::cleared() { push({Kind::Cleared, results::kNoItem, results::kNoItem}); }

}  // namespace salvage::gui
