#pragma once
// The two-handled sector range control of the Deep, Photo and signature
// screens. Dragging the left or right handle moves that end; dragging the
// span between them moves both and keeps the width. The arithmetic lives in
// app::RangeSliderModel; this widget draws it and feeds it the mouse.

#include <QWidget>
#include <cstdint>

#include "app/range_slider_model.h"

namespace salvage::gui {

class CRangeSlider : public QWidget {
    Q_OBJECT
public:
    explicit CRangeSlider(QWidget* parent = nullptr);

    // Neither emits rangeChanged: only the user's drags do.
    void setBounds(std::uint64_t min, std::uint64_t max);
    void setRange(std::uint64_t low, std::uint64_t high);

    std::uint64_t low() const { return model_.low(); }
    std::uint64_t high() const { return model_.high(); }
    std::uint64_t minimum() const { return model_.minimum(); }
    std::uint64_t maximum() const { return model_.maximum(); }

    // Pixel positions of the two ends in widget coordinates. The low handle
    // is drawn just left of its end, the high handle just right of its end.
    int lowPixel() const;
    int highPixel() const;
    static constexpr int kHandleWidth = 8;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // An end moved under the mouse: app::kRangeChangedLow (0),
    // kRangeChangedHigh (1) or kRangeChangedBoth (2).
    void rangeChanged(int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncGeometry() const;
    void updateCursor(int x);

    // The geometry follows the widget's width, also from const accessors.
    mutable app::RangeSliderModel model_;
};

}  // namespace salvage::gui
