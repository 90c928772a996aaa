#pragma once
// The sector-range controls of the Deep, Photo and signature screens: the
// range slider, Start Sector (1214), End Sector (1211), Min (1213), Max
// (1212) and the explanation button (1238), bound together.
//
// Moving the slider writes its ends into Start and End; editing Start or End
// moves the slider, but only while End >= Start (app/sector_fields.h).

#include <QWidget>
#include <cstdint>
#include <string>

#include "app/prompt.h"

class QLineEdit;
class QPushButton;

namespace salvage::gui {

class CRangeSlider;

class SectorRangeFields : public QWidget {
    Q_OBJECT
public:
    explicit SectorRangeFields(app::Prompt& prompt, QWidget* parent = nullptr);

    // The selected drive's range: Start and End become "0", then the four
    // fields take their values ("%llu"); the slider spans min..max and its
    // ends follow the fields.
    void setRangeFields(std::uint64_t start, std::uint64_t end, std::uint64_t min, std::uint64_t max);

    // The fields as the user left them; Scan Now reads and checks these.
    std::string startText() const;
    std::string endText() const;

    CRangeSlider* slider() const { return slider_; }
    QLineEdit* startEdit() const { return start_; }    // objectName "startSector"
    QLineEdit* endEdit() const { return end_; }        // "endSector"
    QLineEdit* minEdit() const { return min_; }        // "minSector", read-only
    QLineEdit* maxEdit() const { return max_; }        // "maxSector", read-only
    QPushButton* infoButton() const { return info_; }  // "sectorRangeInfo"

signals:
    // The slider moved under the mouse (code 0 left, 1 right, 2 both); the
    // fields already show the new ends.
    void rangeChanged(int code);

private:
    void onSliderMoved(int code);
    void onFieldEdited();

    app::Prompt& prompt_;
    CRangeSlider* slider_ = nullptr;
    QLineEdit* start_ = nullptr;
    QLineEdit* end_ = nullptr;
    QLineEdit* min_ = nullptr;
    QLineEdit* max_ = nullptr;
    QPushButton* info_ = nullptr;
    bool writingFromSlider_ = false;
};

}  // namespace salvage::gui
