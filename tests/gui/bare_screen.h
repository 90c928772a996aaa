#pragma once
// A search screen with nothing of its own: only the frame's scan handling
// runs, around whatever work a test gives it.

#include <functional>

#include "gui/frame/search_screen_frame.h"

namespace salvage::gui::test {

class BareScreen : public SearchScreenFrame {
public:
    using SearchScreenFrame::SearchScreenFrame;
    ~BareScreen() override { stopAllWorkers(); }
    bool run(std::function<void()> work) { return startScanWorker(std::move(work)); }
    bool ended = false;

protected:
    app::ScreenActivity activity() const override { return {}; }
    void stopScanWork() override {}
    void progressTick() override {}
    void treeRefreshTick() override {}
    void clearResults() override {}
    void rebuildDriveList() override {}
    void scanEnded() override {
        ended = true;
        finishSearch(true);
    }
    void showState(app::ScreenState) override {}
};

}  // namespace salvage::gui::test
