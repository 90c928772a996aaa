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
#include "gui/bare_screen.h"
#include "platform/device_registry.h"

namespace salvage::gui {
namespace {

using test::BareScreen;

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
         {app::scanFailureText("disk vanished"), app::completionText(SearchMode::Basic, true, true)}},
        {"ends", [] {}, {app::completionText(SearchMode::Basic, true, false)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app::ScriptedPrompt prompt;
        BareScreen screen(context, prompt, SearchMode::Basic);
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
