#pragma once
// The arithmetic of the two-handled sector range slider, without a toolkit:
// the bounds and the two ends, the mapping between track pixels and sector
// numbers, and what a drag of each handle does.
//
// Layout of the control, `width` pixels wide: the track runs from
// `handleWidth` to `width - handleWidth`. The low handle sits left of its
// position ([pos - handleWidth, pos)), the high handle right of it
// ([pos, pos + handleWidth)), so both stay grabbable when the ends meet.

#include <cstdint>
#include <optional>

namespace salvage::app {

// Codes of a range change: which end moved.
inline constexpr int kRangeChangedLow = 0;
inline constexpr int kRangeChangedHigh = 1;
inline constexpr int kRangeChangedBoth = 2;

enum class RangeGrip { None, Low, High, Both };

class RangeSliderModel {
public:
    // Bounds in any order; the ends are kept inside them.
    void setBounds(std::uint64_t min, std::uint64_t max);
    // Ends in any order, clamped to the bounds.
    void setRange(std::uint64_t low, std::uint64_t high);

    std::uint64_t minimum() const { return min_; }
    std::uint64_t maximum() const { return max_; }
    std::uint64_t low() const { return low_; }
    std::uint64_t high() const { return high_; }

    // Geometry of the control: its width and the width of one handle, in pixels.
    void setGeometry(int width, int handleWidth);
    int trackLeft() const { return handleWidth_; }
    int trackRight() const;
    int handleWidth() const { return handleWidth_; }

    // The sector under a pixel, truncated to a whole sector and clamped to
    // the bounds; and the pixel of a sector.
    std::uint64_t valueAt(int x) const;
    int pixelOf(std::uint64_t value) const;

    // What a press at `x` grabs.
    RangeGrip gripAt(int x) const;

    // A drag: press, moves, release. `dragTo` returns the change code
    // (kRangeChanged*) when an end moved, nullopt when nothing changed.
    RangeGrip press(int x);
    std::optional<int> dragTo(int x);
    void release() { grip_ = RangeGrip::None; }
    RangeGrip grip() const { return grip_; }

private:
    std::uint64_t min_ = 0;
    std::uint64_t max_ = 0;
    std::uint64_t low_ = 0;
    std::uint64_t high_ = 0;
    int width_ = 0;
    int handleWidth_ = 0;

    RangeGrip grip_ = RangeGrip::None;
    int pressX_ = 0;
    std::uint64_t pressLow_ = 0;
    std::uint64_t pressHigh_ = 0;
};

}  // namespace salvage::app
