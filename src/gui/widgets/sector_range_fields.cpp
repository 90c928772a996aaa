#include "gui/widgets/sector_range_fields.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "app/messages.h"
#include "app/sector_fields.h"
#include "gui/widgets/range_slider.h"

namespace salvage::gui {

namespace {

QLineEdit* sectorEdit(const char* name, bool readOnly, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(readOnly);
    // Up to 20 digits hold every 64-bit sector number; the rules refuse what overflows.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,20}"), edit));
    edit->setText("0");
    return edit;
}

QString toQString(std::uint64_t sector) { return QString::fromStdString(app::sectorText(sector)); }

}  // namespace

SectorRangeFields::SectorRangeFields(app::Prompt& prompt, QWidget* parent) : QWidget(parent), prompt_(prompt) {
    slider_ = new CRangeSlider(this);
    slider_->setObjectName("rangeSlider");
    start_ = sectorEdit("startSector", false, this);
    end_ = sectorEdit("endSector", false, this);
    min_ = sectorEdit("minSector", true, this);
    max_ = sectorEdit("maxSector", true, this);
    info_ = new QPushButton("?", this);
    info_->setObjectName("sectorRangeInfo");
    info_->setToolTip("Sector Range");
    info_->setAutoDefault(false);
    info_->setFixedWidth(info_->sizeHint().height());

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel("Min", this), 0, 0);
    grid->addWidget(min_, 0, 1);
    grid->addWidget(slider_, 0, 2, 1, 3);
    grid->addWidget(new QLabel("Max", this), 0, 5);
    grid->addWidget(max_, 0, 6);
    grid->addWidget(new QLabel("Start Sector", this), 1, 0);
    grid->addWidget(start_, 1, 1);
    grid->addWidget(info_, 1, 3, Qt::AlignCenter);
    grid->addWidget(new QLabel("End Sector", this), 1, 5);
    grid->addWidget(end_, 1, 6);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(4, 1);

    connect(slider_, &CRangeSlider::rangeChanged, this, &SectorRangeFields::onSliderMoved);
    connect(start_, &QLineEdit::textChanged, this, &SectorRangeFields::onFieldEdited);
    connect(end_, &QLineEdit::textChanged, this, &SectorRangeFields::onFieldEdited);
    connect(info_, &QPushButton::clicked, this, [this] { prompt_.tell(app::msg::SectorRange); });
}

void SectorRangeFields::setRangeFields(std::uint64_t start, std::uint64_t end, std::uint64_t min, std::uint64_t max) {
    slider_->setBounds(min, max);
    slider_->setRange(min, max);
    start_->setText("0");
    end_->setText("0");
    start_->setText(toQString(start));
    end_->setText(toQString(end));
    min_->setText(toQString(min));
    max_->setText(toQString(max));
}

std::string SectorRangeFields::startText() const { return start_->text().toStdString(); }
std::string SectorRangeFields::endText() const { return end_->text().toStdString(); }

void SectorRangeFields::onSliderMoved(int code) {
    writingFromSlider_ = true;
    start_->setText(toQString(slider_->low()));
    end_->setText(toQString(slider_->high()));
    writingFromSlider_ = false;
    emit rangeChanged(code);
}

void SectorRangeFields::onFieldEdited() {
    if (writingFromSlider_) return;
    if (const auto range = app::rangeFromFields(startText(), endText())) slider_->setRange(range->start, range->end);
}

}  // namespace salvage::gui
