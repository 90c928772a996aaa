#include "app/range_slider_model.h"

#include <gtest/gtest.h>

#include <limits>

namespace salvage::app {
namespace {

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

// Track from pixel 5 to 1005: one sector per pixel over 0..1000.
RangeSliderModel slider(std::uint64_t min, std::uint64_t max, std::uint64_t low, std::uint64_t high) {
    RangeSliderModel m;
    m.setGeometry(1010, 5);
    m.setBounds(min, max);
    m.setRange(low, high);
    return m;
}

TEST(RangeSliderModel, MapsPixelsToWholeSectorsWithoutOverflow) {
    auto m = slider(0, 1000, 0, 1000);
    EXPECT_EQ(m.trackLeft(), 5);
    EXPECT_EQ(m.trackRight(), 1005);
    EXPECT_EQ(m.valueAt(5), 0u);
    EXPECT_EQ(m.valueAt(255), 250u);
    EXPECT_EQ(m.valueAt(1005), 1000u);
    EXPECT_EQ(m.valueAt(-40), 0u);      // left of the track
    EXPECT_EQ(m.valueAt(5000), 1000u);  // right of the track
    EXPECT_EQ(m.pixelOf(250), 255);

    // A whole 64-bit disk: the products need more than 64 bits.
    m.setBounds(0, kMaxU64);
    EXPECT_EQ(m.valueAt(1005), kMaxU64);
    EXPECT_EQ(m.valueAt(505), kMaxU64 / 2);  // 2^64-1 is odd: truncated
    EXPECT_EQ(m.pixelOf(kMaxU64), 1005);
    EXPECT_EQ(m.pixelOf(kMaxU64 / 4), 255);

    // Fewer sectors than pixels: a pixel gives the sector it lies in.
    m.setBounds(100, 107);
    EXPECT_EQ(m.valueAt(5 + 124), 100u);
    EXPECT_EQ(m.valueAt(5 + 125), 100u + 7 * 125 / 1000);
    EXPECT_EQ(m.valueAt(5 + 999), 106u);
}

TEST(RangeSliderModel, BoundsAndEndsStayOrderedAndInside) {
    auto m = slider(0, 1000, 900, 100);
    EXPECT_EQ(m.low(), 100u);
    EXPECT_EQ(m.high(), 900u);
    m.setBounds(0, 500);
    EXPECT_EQ(m.high(), 500u);
    m.setBounds(700, 200);
    EXPECT_EQ(m.minimum(), 200u);
    EXPECT_EQ(m.maximum(), 700u);
    EXPECT_EQ(m.low(), 200u);
    EXPECT_EQ(m.high(), 500u);
    m.setRange(0, kMaxU64);
    EXPECT_EQ(m.low(), 200u);
    EXPECT_EQ(m.high(), 700u);
}

TEST(RangeSliderModel, PressGrabsTheHandleOrTheSpanBetween) {
    struct Case {
        std::uint64_t low, high;
        int x;
        RangeGrip grip;
    } cases[] = {
        // Low handle left of pixel 205, high handle right of pixel 605.
        {200, 600, 200, RangeGrip::Low},
        {200, 600, 204, RangeGrip::Low},
        {200, 600, 205, RangeGrip::Both},
        {200, 600, 604, RangeGrip::Both},
        {200, 600, 605, RangeGrip::High},
        {200, 600, 609, RangeGrip::High},
        {200, 600, 610, RangeGrip::None},
        {200, 600, 199, RangeGrip::None},
        {200, 600, 0, RangeGrip::None},
        // Ends that meet keep both handles reachable and nothing between.
        {500, 500, 504, RangeGrip::Low},
        {500, 500, 505, RangeGrip::High},
        // Ends at the bounds: the handles lie outside the track.
        {0, 1000, 0, RangeGrip::Low},
        {0, 1000, 1009, RangeGrip::High},
    };
    for (const auto& c : cases) {
        auto m = slider(0, 1000, c.low, c.high);
        EXPECT_EQ(m.gripAt(c.x), c.grip) << c.low << ".." << c.high << " at " << c.x;
    }
}

TEST(RangeSliderModel, DraggingAHandleMovesOnlyItsEndAndStopsAtTheOther) {
    auto m = slider(0, 1000, 200, 600);
    ASSERT_EQ(m.press(203), RangeGrip::Low);
    EXPECT_EQ(m.dragTo(303), kRangeChangedLow);
    EXPECT_EQ(m.low(), 300u);
    EXPECT_EQ(m.high(), 600u);
    EXPECT_EQ(m.dragTo(903), kRangeChangedLow);  // past the high end
    EXPECT_EQ(m.low(), 600u);
    EXPECT_EQ(m.dragTo(-500), kRangeChangedLow);  // past the left bound
    EXPECT_EQ(m.low(), 0u);
    EXPECT_EQ(m.dragTo(-600), std::nullopt);  // nothing moved, nothing reported
    EXPECT_EQ(m.dragTo(203), kRangeChangedLow);
    EXPECT_EQ(m.low(), 200u);
    m.release();
    EXPECT_EQ(m.dragTo(400), std::nullopt);

    ASSERT_EQ(m.press(607), RangeGrip::High);
    EXPECT_EQ(m.dragTo(707), kRangeChangedHigh);
    EXPECT_EQ(m.high(), 700u);
    EXPECT_EQ(m.low(), 200u);
    EXPECT_EQ(m.dragTo(7), kRangeChangedHigh);  // past the low end
    EXPECT_EQ(m.high(), 200u);
    EXPECT_EQ(m.dragTo(5000), kRangeChangedHigh);
    EXPECT_EQ(m.high(), 1000u);
}

TEST(RangeSliderModel, DraggingBetweenMovesBothAndKeepsTheWidth) {
    auto m = slider(0, 1000, 200, 600);
    ASSERT_EQ(m.press(400), RangeGrip::Both);
    EXPECT_EQ(m.dragTo(500), kRangeChangedBoth);
    EXPECT_EQ(m.low(), 300u);
    EXPECT_EQ(m.high(), 700u);
    EXPECT_EQ(m.dragTo(2000), kRangeChangedBoth);  // clamped at the right bound
    EXPECT_EQ(m.low(), 600u);
    EXPECT_EQ(m.high(), 1000u);
    EXPECT_EQ(m.dragTo(2100), std::nullopt);
    EXPECT_EQ(m.dragTo(-900), kRangeChangedBoth);  // and at the left one
    EXPECT_EQ(m.low(), 0u);
    EXPECT_EQ(m.high(), 400u);

    // At the top of a 64-bit range the width survives the clamping.
    const std::uint64_t width = kMaxU64 / 10;
    m.setBounds(0, kMaxU64);
    m.setRange(kMaxU64 - width, kMaxU64);
    ASSERT_EQ(m.press(950), RangeGrip::Both);
    EXPECT_EQ(m.dragTo(1500), std::nullopt);
    EXPECT_EQ(m.dragTo(949), kRangeChangedBoth);
    EXPECT_EQ(m.high() - m.low(), width);
    EXPECT_EQ(m.high(), kMaxU64 - kMaxU64 / 1000);
    EXPECT_EQ(m.dragTo(-5000), kRangeChangedBoth);
    EXPECT_EQ(m.low(), 0u);
    EXPECT_EQ(m.high(), width);
}

TEST(RangeSliderModel, PressOutsideTheHandlesMovesNothing) {
    auto m = slider(0, 1000, 200, 600);
    EXPECT_EQ(m.press(900), RangeGrip::None);
    EXPECT_EQ(m.dragTo(100), std::nullopt);
    EXPECT_EQ(m.low(), 200u);
    EXPECT_EQ(m.high(), 600u);

    RangeSliderModel empty;  // no geometry yet: nothing to grab, nothing divides by zero
    empty.setBounds(0, 100);
    empty.setRange(0, 100);
    EXPECT_EQ(empty.valueAt(50), 0u);
    EXPECT_EQ(empty.press(0), RangeGrip::None);
}

}  // namespace
}  // namespace salvage::app
