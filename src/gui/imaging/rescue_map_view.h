#pragma once
// The coloured map of an imaging run: the source drawn as rows of small
// squares, each coloured by what its bytes are (read, bad, failed and still
// to be read sector by sector, not tried), with a legend beside.

#include <QWidget>
#include <vector>

#include "app/imaging_map_cells.h"
#include "imaging/rescue_map.h"

namespace salvage::gui {

class RescueMapView : public QWidget {
    Q_OBJECT
public:
    explicit RescueMapView(QWidget* parent = nullptr);

    void setMap(std::vector<imaging::MapBlock> blocks, std::uint64_t size);
    // The cells as last drawn, for tests.
    const std::vector<app::MapCell>& cells() const { return cells_; }
    static QColor colourOf(app::MapCell cell);

    QSize sizeHint() const override { return {480, 240}; }
    QSize minimumSizeHint() const override { return {160, 80}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int columns() const;
    int rows() const;
    void layoutCells();

    std::vector<imaging::MapBlock> blocks_;
    std::uint64_t size_ = 0;
    std::vector<app::MapCell> cells_;
};

}  // namespace salvage::gui
