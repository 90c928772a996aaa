// The search-screen frame around a scan worker that fails: the screen still
// finishes, says what went wrong, and calls the scan stopped, never
// completed.

#include "gui/frame/search_screen_frame.h"

#include <gtest/gtest.h>

#include <QTest>
#include <stdexcept>

#include "app/app_context.h"
#include "app/messages.h"
#include "app/prompt.h"
#include "platform/device_registry.h"

namespace salvage::gui {
namespace {

// A screen with nothing of its own: only the frame's scan handling runs.
class BareScreen : public SearchScreenFrame {
public:
    using SearchScreenFrame::SearchScreenFrame;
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

TEST(SearchScreenFrame, AScanThatFailsIsReportedAndCalledStopped) {
    app::AppContext context(app::defaultProfile(),
                            std::make_unique<platform::DeviceRegistry>("/nonexistent", "/dev", false));
    struct Case {
        const char* what;
        std::function<void()> work;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"throws",
         [] { throw std::runtime_error("disk vanished"); },
         {app::scanFailureText("disk vanished"), app::completionText(app::SearchKind::Basic, true, true)}},
        {"ends", [] {}, {app::completionText(app::SearchKind::Basic, true, false)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app::ScriptedPrompt prompt;
        BareScreen screen(context, prompt, 0, app::SearchKind::Basic);
        ASSERT_TRUE(screen.run(c.work));
        QTRY_VERIFY_WITH_TIMEOUT(screen.ended, 5000);
        EXPECT_EQ(prompt.texts(), c.texts);
        if (c.texts.size() > 1) {
            EXPECT_EQ(prompt.asked().front().icon, app::PromptIcon::Warning);
        }
    }
}

}  // namespace
}  // namespace salvage::gui
