/*
 * Draws the map of a run as a grid of coloured squares. setMap and resizeEvent have app::mapCells
 * turn the kept blocks into cells for the squares that fit, and paintEvent only paints that stored
 * list, so the cells must be laid out again whenever the blocks or the widget's size change.
 */
#include "gui/imaging/rescue_map_view.h"

#include <QPainter>

namespace salvage::gui {

namespace {
constexpr int kCell = 8;  // pixels per square, the gap included
}

RescueMapView::RescueMapView(QWidget* parent) : QWidget(parent) {
    setObjectName("rescueMap");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QColor RescueMapView::colourOf(app::MapCell cell) {
    switch (cell) {
        case app::MapCell::Read:
            return {46, 160, 67};
        case app::MapCell::Bad:
            return {214, 39, 40};
        case app::MapCell::Failed:
            return {240, 170, 30};
        case app::MapCell::NotTried:
            break;
    }
    return {200, 200, 200};
}

// One pixel is kept for the left margin: a width of 480 gives 479 / 8 = 59 columns. At least 1 is
// returned, because paintEvent divides by it.
int RescueMapView::columns() const { return std::max(1, (width() - 1) / kCell); }
int RescueMapView::rows() const { return std::max(1, (height() - 1) / kCell); }

void RescueMapView::setMap(std::vector<imaging::MapBlock> blocks, std::uint64_t size) {
    blocks_ = std::move(blocks);
    size_ = size;
    layoutCells();
    update();
}

void RescueMapView::layoutCells() {
    cells_ = app::mapCells(blocks_, size_, static_cast<std::size_t>(columns()) * static_cast<std::size_t>(rows()));
}

void RescueMapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCells();
}

void RescueMapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const int cols = columns();
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const int x = 1 + static_cast<int>(i % static_cast<std::size_t>(cols)) * kCell;
        const int y = 1 + static_cast<int>(i / static_cast<std::size_t>(cols)) * kCell;
        // One pixel less than the pitch, which leaves the gap between squares.
        painter.fillRect(x, y, kCell - 1, kCell - 1, colourOf(cells_[i]));
    }
}

}  // namespace salvage::gui
