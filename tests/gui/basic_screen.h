#pragma once
// Opens a search screen as a user meets it: made, shown, and waited
// for until its drive listing has come in.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "app/app_context.h"
#include "app/prompt.h"
#include "gui/basic/basic_search_screen.h"

namespace salvage::gui {

template <class Screen>
void openSearchScreen(std::unique_ptr<Screen>& screen, app::AppContext& context, app::Prompt& prompt,
                      int width = 1024) {
    screen = std::make_unique<Screen>(context, prompt);
    screen->resize(width, 600);
    QSignalSpy listed(screen.get(), &Screen::drivesListed);
    screen->initialise();
    screen->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    ASSERT_TRUE(listed.count() > 0 || listed.wait(5000));
}

inline void openBasicScreen(std::unique_ptr<CBasicSearch>& screen, app::AppContext& context, app::Prompt& prompt,
                            int width = 1024) {
    openSearchScreen(screen, context, prompt, width);
}

}  // namespace salvage::gui
