#include "app/range_slider_model.h"

#include <algorithm>
#include <utility>

namespace salvage::app {

namespace {

// Sector spans reach 2^64 - 1 and are multiplied by pixel counts: the
// products need 128 bits.
using Wide = unsigned __int128;
using SignedWide = __int128;

std::uint64_t clampTo(std::uint64_t v, std::uint64_t lo, std::uint64_t hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

void RangeSliderModel::setBounds(std::uint64_t min, std::uint64_t max) {
    if (min > max) std::swap(min, max);
    min_ = min;
    max_ = max;
    low_ = clampTo(low_, min_, max_);
    high_ = clampTo(high_, min_, max_);
}

void RangeSliderModel::setRange(std::uint64_t low, std::uint64_t high) {
    if (low > high) std::swap(low, high);
    low_ = clampTo(low, min_, max_);
    high_ = clampTo(high, min_, max_);
}

void RangeSliderModel::setGeometry(int width, int handleWidth) {
    width_ = std::max(width, 0);
    handleWidth_ = std::clamp(handleWidth, 0, width_ / 2);
}

int RangeSliderModel::trackRight() const { return std::max(width_ - handleWidth_, handleWidth_); }

std::uint64_t RangeSliderModel::valueAt(int x) const {
    const int length = trackRight() - trackLeft();
    if (length <= 0) return min_;
    const int p = std::clamp(x - trackLeft(), 0, length);
    const Wide span = max_ - min_;
    return min_ + static_cast<std::uint64_t>(span * static_cast<Wide>(p) / static_cast<Wide>(length));
}

int RangeSliderModel::pixelOf(std::uint64_t value) const {
    const int length = trackRight() - trackLeft();
    const std::uint64_t span = max_ - min_;
    if (length <= 0 || span == 0) return trackLeft();
    const Wide offset = clampTo(value, min_, max_) - min_;
    // Rounded to the nearest pixel.
    const Wide p = (offset * static_cast<Wide>(length) + span / 2) / span;
    return trackLeft() + static_cast<int>(p);
}

RangeGrip RangeSliderModel::gripAt(int x) const {
    const int lowX = pixelOf(low_);
    const int highX = pixelOf(high_);
    if (x >= lowX - handleWidth_ && x < lowX) return RangeGrip::Low;
    if (x >= highX && x < highX + handleWidth_) return RangeGrip::High;
    if (x >= lowX && x < highX) return RangeGrip::Both;
    return RangeGrip::None;
}

RangeGrip RangeSliderModel::press(int x) {
    grip_ = gripAt(x);
    pressX_ = x;
    pressLow_ = low_;
    pressHigh_ = high_;
    return grip_;
}

std::optional<int> RangeSliderModel::dragTo(int x) {
    const int dx = x - pressX_;
    const std::uint64_t oldLow = low_;
    const std::uint64_t oldHigh = high_;
    int code = kRangeChangedBoth;
    switch (grip_) {
        case RangeGrip::None:
            return std::nullopt;
        case RangeGrip::Low:
            // Back where it was pressed: the end it had, not the truncated
            // sector under that pixel.
            low_ = dx == 0 ? pressLow_ : std::min(valueAt(pixelOf(pressLow_) + dx), high_);
            code = kRangeChangedLow;
            break;
        case RangeGrip::High:
            high_ = dx == 0 ? pressHigh_ : std::max(valueAt(pixelOf(pressHigh_) + dx), low_);
            code = kRangeChangedHigh;
            break;
        case RangeGrip::Both: {
            const std::uint64_t width = pressHigh_ - pressLow_;
            const int length = trackRight() - trackLeft();
            SignedWide delta = 0;
            if (length > 0) delta = SignedWide(dx) * SignedWide(max_ - min_) / length;
            // The pair slides between min and max - width.
            const SignedWide lowest = min_;
            const SignedWide highest = max_ - width;
            const SignedWide moved = std::clamp(SignedWide(pressLow_) + delta, lowest, highest);
            low_ = static_cast<std::uint64_t>(moved);
            high_ = low_ + width;
            break;
        }
    }
    if (low_ == oldLow && high_ == oldHigh) return std::nullopt;
    return code;
}

}  // namespace salvage::app
