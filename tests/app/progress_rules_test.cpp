#include "app/progress_rules.h"

#include <gtest/gtest.h>

namespace salvage::app {
namespace {

TEST(ProgressRules, ResetChoosesPercentOnlyPastThirtyOneBits) {
    struct Case {
        std::uint64_t first, last;
        bool percent;
        std::int64_t maximum, step;
    } cases[] = {
        {0, 2'147'483'646, false, 2'147'483'646, 512},
        {0, 2'147'483'647, true, 100, 1},
        {1'000, 1'000ULL + 2'147'483'646, false, 2'147'483'646, 512},
        {2048, 4096, false, 2048, 512},
        {0, 1ULL << 40, true, 100, 1},
        {500, 100, false, 0, 512},  // an end before the start is an empty range
    };
    for (const auto& c : cases) {
        ProgressBarState bar;
        bar.position = 77;
        bar.rememberedPercent = 50;
        resetProgress(bar, c.first, c.last, 512);
        EXPECT_EQ(bar.percentMode, c.percent) << c.first << ".." << c.last;
        EXPECT_EQ(bar.maximum, c.maximum) << c.first << ".." << c.last;
        EXPECT_EQ(bar.step, c.step) << c.first << ".." << c.last;
        EXPECT_EQ(bar.position, 0);
        EXPECT_EQ(bar.rememberedPercent, 0u);
    }
}

TEST(ProgressRules, PercentModeNeverMovesBackwards) {
    const std::uint64_t first = 100, last = first + (1ULL << 33);
    ProgressBarState bar;
    resetProgress(bar, first, last, 512);
    setProgress(bar, first, last, first + (last - first) / 2, true);
    EXPECT_EQ(bar.position, 50);
    setProgress(bar, first, last, first + (last - first) / 4, true);  // a later pass restarts lower
    EXPECT_EQ(bar.position, 50);
    setProgress(bar, first, last, last, true);
    EXPECT_EQ(bar.position, 100);
    setProgress(bar, first, last, last + 12345, true);  // beyond the end stays at 100
    EXPECT_EQ(bar.position, 100);
}

TEST(ProgressRules, PercentOfHugeRangesDoesNotOverflow) {
    const std::uint64_t last = ~0ULL;
    ProgressBarState bar;
    resetProgress(bar, 0, last, 512);
    setProgress(bar, 0, last, last / 4 * 3, true);
    EXPECT_EQ(bar.position, 74);  // 75 % rounded down, no wrap-around to a small value
}

TEST(ProgressRules, AbsoluteModeIsRelativeToFirstAndNotBackwardsUnlessAllowed) {
    const std::uint64_t first = 2048, last = 2048 + 10'000;
    ProgressBarState bar;
    resetProgress(bar, first, last, 512);
    setProgress(bar, first, last, first + 6'000, true);
    EXPECT_EQ(bar.position, 6'000);
    setProgress(bar, first, last, first + 3'000, true);
    EXPECT_EQ(bar.position, 6'000);
    setProgress(bar, first, last, first + 3'000, true, /*mayGoBack=*/true);  // exFAT, loaded log
    EXPECT_EQ(bar.position, 3'000);
    setProgress(bar, first, last, last + 99, true);  // clamped to the bar's end
    EXPECT_EQ(bar.position, 10'000);
}

TEST(ProgressRules, StepModeStepsThenEndsAtLast) {
    const std::uint64_t first = 0, last = 1'200;
    ProgressBarState bar;
    resetProgress(bar, first, last, 512);
    setProgress(bar, first, last, 0, false);
    EXPECT_EQ(bar.position, 512);
    setProgress(bar, first, last, 512, false);
    EXPECT_EQ(bar.position, 1'024);
    setProgress(bar, first, last, 1'024, false);  // 1024 + 512 > 1200
    EXPECT_EQ(bar.position, 1'200);
    setProgress(bar, first, last, ~0ULL - 10, false);  // no wrap-around of position + step
    EXPECT_EQ(bar.position, 1'200);
}

}  // namespace
}  // namespace salvage::app
