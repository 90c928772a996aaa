/*
 * Carries tree changes from the threads that make them to a single consumer. Each observer
 * callback becomes a Notice that push() appends under mutex_, and take() hands the notices back in
 * order, in batches. wakePending_ ties the two ends together: it stays set from the first push
 * until a take() empties the queue.
 */
#include "gui/results/tree_notice_queue.h"

#include <algorithm>

namespace salvage::gui {

std::vector<TreeNoticeQueue::Notice> TreeNoticeQueue::take(std::size_t max, bool* more) {
    std::lock_guard lock(mutex_);
    const std::size_t count = std::min(max, notices_.size());
    std::vector<Notice> out(notices_.begin(), notices_.begin() + static_cast<std::ptrdiff_t>(count));
    notices_.erase(notices_.begin(), notices_.begin() + static_cast<std::ptrdiff_t>(count));
    *more = !notices_.empty();
    // With 5 notices and max 3, three leave and the flag stays set, so further pushes do not wake.
    wakePending_ = *more;
    return out;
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
    // Called with mutex_ released, so a wake that reaches take() directly cannot deadlock.
    if (wake && wake_) wake_();
}

void TreeNoticeQueue::itemInserted(results::TreeItem item, results::TreeItem parent) {
    push({Kind::Inserted, item, parent});
}

void TreeNoticeQueue::itemChanged(results::TreeItem item) { push({Kind::Changed, item, results::kNoItem}); }

void TreeNoticeQueue::childrenReordered(results::TreeItem parent) { push({Kind::Reordered, parent, results::kNoItem}); }

void TreeNoticeQueue::cleared() { push({Kind::Cleared, results::kNoItem, results::kNoItem}); }

}  // namespace salvage::gui
