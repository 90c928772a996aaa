/*
 * Checks the arithmetic behind the progress bar and the text on it. A ProgressBarState is carried
 * from call to call: resetProgress chooses between absolute counts and percent and clears the
 * position, then setProgress moves it using the same first and last. The estimate tests need no
 * bar: elapsed time and the finished fraction give the seconds left, which are then put into
 * words. The last test joins both sides, as progressBarText takes a bar and a duration and yields
 * the percentage with the estimate.
 */
#include "app/progress_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace salvage::app {
namespace {

// The length of the range decides, not its end: the third case ends above 2'147'483'647 but is
// only 2'147'483'646 long, so it keeps absolute counts. One more unit of length switches to a
// maximum of 100 and a step of 1.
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
        // Leftovers from an earlier run are planted here, so the zeros expected below can only
        // come from the reset. A remembered percentage that survived would hold back the next run.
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
    // A length of 2^33 is past the 31-bit limit, which puts the bar in percent mode for the whole
    // test.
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
    // Dividing first keeps this product within 64 bits. The division drops a remainder of 3, so
    // the value lies just under three quarters of the range, and truncation gives 74 and not 75.
    setProgress(bar, 0, last, last / 4 * 3, true);
    EXPECT_EQ(bar.position, 74);  // 75 % rounded down, no wrap-around to a small value
}

TEST(ProgressRules, AbsoluteModeIsRelativeToFirstAndNotBackwardsUnlessAllowed) {
    // The bar's maximum is the length, 10'000, so sector 8'048 shows as position 6'000.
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

// With the flag false the bar goes one step of 512 beyond the value given: 0 leads to 512 and 512
// to 1'024. From 1'024 the step would reach 1'536, past the end, so the bar is set to 1'200.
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

using std::chrono::milliseconds;
using std::chrono::seconds;

// The time left is elapsed × (1 − fraction) / fraction: 600 s at 0.0625 gives 600 × 15 = 9'000 s.
// A fraction that is not a number, not positive, or 1 and more gives no estimate. In the last case
// the formula would exceed 64 bits, so the result is held at 365 days.
TEST(ProgressEstimate, TimeLeftOnlyOnceThereIsEnoughToGoOn) {
    struct Case {
        std::int64_t elapsedMs;
        double fraction;
        std::optional<std::int64_t> leftSeconds;
    } cases[] = {
        {60'000, 0.5, 60},           // half in a minute: a minute more
        {60'000, 0.25, 180},         // a quarter in a minute: three more
        {10'000, 0.8, 3},            // 2.5 s, rounded up
        {4'999, 0.5, std::nullopt},  // too early, however far it came
        {5'000, 0.5, 5},
        {600'000, 0.009, std::nullopt},  // too little done, however long it ran
        {600'000, 0.0625, 9'000},
        {60'000, 1.0, std::nullopt},  // done: nothing to estimate
        {60'000, 1.5, std::nullopt},
        {60'000, 0.0, std::nullopt},
        {60'000, -0.2, std::nullopt},
        {60'000, std::nan(""), std::nullopt},
        {std::numeric_limits<std::int64_t>::max() / 2, 0.01, 365LL * 24 * 3600},  // capped, no overflow
    };
    for (const auto& c : cases) {
        const auto left = estimateTimeLeft(milliseconds(c.elapsedMs), c.fraction);
        // Presence is compared first and ends the test on a mismatch, so the expected value exists
        // whenever the estimate below is read.
        ASSERT_EQ(left.has_value(), c.leftSeconds.has_value()) << c.elapsedMs << " ms, " << c.fraction;
        if (left) {
            EXPECT_EQ(left->count(), *c.leftSeconds) << c.elapsedMs << " ms, " << c.fraction;
        }
    }
    // Both limits are inclusive: standing exactly on the two minimums is already enough.
    EXPECT_TRUE(estimateTimeLeft(kMinElapsedForEstimate, kMinFractionForEstimate).has_value());
}

// Anything under 60 s is caught before rounding. From there on seconds go to the nearest minute,
// halves upwards, and only then split into hours, so 3'570 s becomes 60 min and reads as 1 h, not
// 60 min. Zero minutes are left out, and hours are not turned into days.
TEST(ProgressEstimate, TimeLeftReadsInWholeMinutesAndHours) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "less than a minute left"},
        {59, "less than a minute left"},
        {60, "about 1 min left"},
        {89, "about 1 min left"},
        {90, "about 2 min left"},
        {3'569, "about 59 min left"},
        {3'570, "about 1 h left"},  // 59.5 min rounds to the hour
        {3'600 + 5 * 60, "about 1 h 5 min left"},
        {26 * 3'600 + 60, "about 26 h 1 min left"},
        {-5, "less than a minute left"},
    };
    for (const auto& c : cases) EXPECT_EQ(timeLeftText(seconds(c.seconds)), c.text) << c.seconds;
}

TEST(ProgressEstimate, BarTextShowsPercentThenTheEstimate) {
    struct Case {
        bool percentMode;
        std::int64_t maximum, position, elapsedMs;
        const char* text;
    } cases[] = {
        {false, 79'871, 39'935, 0, "49%"},  // just under half, nothing to estimate yet
        {false, 79'871, 39'935, 240'000, "49%, about 4 min left"},
        {true, 100, 49, 0, "49%"},  // percent mode: 49 of 100 is 49, not 48.999…
        {true, 100, 25, 20 * 60'000, "25%, about 1 h left"},
        {false, 79'871, 79'870, 600'000, "99%, less than a minute left"},
        {false, 79'871, 79'871, 600'000, "100%"},
        {false, 0, 0, 600'000, "0%"},                     // an empty range
        {false, 2'147'483'646, 2'147'483'645, 0, "99%"},  // position × 100 would overflow 32 bits
    };
    for (const auto& c : cases) {
        // The fields are set directly, without resetProgress, so that a case can pair any mode,
        // maximum and position. The percentage is truncated: 39'935 of 79'871 is 49.999 %, shown
        // as 49%, and 100% appears only at the maximum.
        ProgressBarState bar;
        bar.percentMode = c.percentMode;
        bar.maximum = c.maximum;
        bar.position = c.position;
        EXPECT_EQ(progressBarText(bar, milliseconds(c.elapsedMs)), c.text)
            << c.position << "/" << c.maximum << " after " << c.elapsedMs << " ms";
    }
}

}  // namespace
}  // namespace salvage::app
