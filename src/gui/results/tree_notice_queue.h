#pragma once
// The results tree's observer for a view on the UI thread. The tree calls it
// from whichever thread changed it, with the tree's mutex held; it only
// queues the notice and asks once for the UI thread to be woken, so that a
// worker placing thousands of folders costs one wake-up per batch.

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "results/results_tree.h"

namespace salvage::gui {

class TreeNoticeQueue : public results::TreeObserver {
public:
    enum class Kind { Inserted, Changed, Reordered, Cleared };
    struct Notice {
        Kind kind;
        results::TreeItem item;
        results::TreeItem parent;
    };

    // `wake` is called from any thread when the first notice of a batch
    // arrives; it must only post to the UI thread.
    explicit TreeNoticeQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

    // The notices queued so far, in order, at most `max` of them. When some
    // are left, `more` is set and no new notice wakes: the caller comes back
    // for the rest. Otherwise the next notice wakes again.
    std::vector<Notice> take(std::size_t max, bool* more);
    // Forgets what is queued (the view starts over from the tree).
    void discard();

    void itemInserted(results::TreeItem item, results::TreeItem parent) override;
    void itemChanged(results::TreeItem item) override;
    void childrenReordered(results::TreeItem parent) override;
    void cleared() override;

private:
    void push(Notice notice);

    std::function<void()> wake_;
    std::mutex mutex_;
    std::deque<Notice> notices_;
    bool wakePending_ = false;
};

}  // namespace salvage::gui
