#include "gui/widgets/range_slider.h"

#include <QMouseEvent>
#include <QPainter>

namespace salvage::gui {

namespace {
constexpr int kGrooveHeight = 6;
}

CRangeSlider::CRangeSlider(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);  // for the cursor over the handles
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    syncGeometry();
}

void CRangeSlider::setBounds(std::uint64_t min, std::uint64_t max) {
    model_.setBounds(min, max);
    update();
}

void CRangeSlider::setRange(std::uint64_t low, std::uint64_t high) {
    model_.setRange(low, high);
    update();
}

void CRangeSlider::syncGeometry() const { model_.setGeometry(width(), kHandleWidth); }

int CRangeSlider::lowPixel() const {
    syncGeometry();
    return model_.pixelOf(model_.low());
}

int CRangeSlider::highPixel() const {
    syncGeometry();
    return model_.pixelOf(model_.high());
}

QSize CRangeSlider::sizeHint() const { return {300, 22}; }
QSize CRangeSlider::minimumSizeHint() const { return {4 * kHandleWidth, 22}; }

void CRangeSlider::resizeEvent(QResizeEvent* event) {
    syncGeometry();
    QWidget::resizeEvent(event);
}

void CRangeSlider::paintEvent(QPaintEvent*) {
    syncGeometry();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int mid = height() / 2;
    const int left = model_.trackLeft();
    const int right = model_.trackRight();
    const int lowX = lowPixel();
    const int highX = highPixel();
    const QPalette& pal = palette();

    const QRect groove(left, mid - kGrooveHeight / 2, std::max(right - left, 1), kGrooveHeight);
    painter.setPen(pal.color(QPalette::Mid));
    painter.setBrush(pal.color(QPalette::Base));
    painter.drawRect(groove);

    const QColor selected = isEnabled() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid);
    painter.fillRect(QRect(lowX, groove.top() + 1, std::max(highX - lowX, 1), kGrooveHeight - 1), selected);

    const QRect lowHandle(lowX - kHandleWidth, 1, kHandleWidth, height() - 2);
    const QRect highHandle(highX, 1, kHandleWidth, height() - 2);
    painter.setPen(pal.color(QPalette::Dark));
    painter.setBrush(pal.color(QPalette::Button));
    painter.drawRect(lowHandle.adjusted(0, 0, -1, -1));
    painter.drawRect(highHandle.adjusted(0, 0, -1, -1));
}

void CRangeSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    syncGeometry();
    model_.press(event->position().toPoint().x());
    event->accept();
}

void CRangeSlider::mouseMoveEvent(QMouseEvent* event) {
    syncGeometry();
    const int x = event->position().toPoint().x();
    if (model_.grip() == app::RangeGrip::None) {
        updateCursor(x);
        return;
    }
    if (const auto code = model_.dragTo(x)) {
        update();
        emit rangeChanged(*code);
    }
}

void CRangeSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    syncGeometry();
    if (model_.grip() != app::RangeGrip::None) {
        if (const auto code = model_.dragTo(event->position().toPoint().x())) {
            update();
            emit rangeChanged(*code);
        }
    }
    model_.release();
    updateCursor(event->position().toPoint().x());
}

void CRangeSlider::updateCursor(int x) {
    switch (model_.gripAt(x)) {
        case app::RangeGrip::Low:
        case app::RangeGrip::High:
            setCursor(Qt::SizeHorCursor);
            break;
        case app::RangeGrip::Both:
            setCursor(Qt::OpenHandCursor);
            break;
        case app::RangeGrip::None:
            unsetCursor();
            break;
    }
}

}  // namespace salvage::gui
