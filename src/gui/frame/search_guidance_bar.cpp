/*
 * Shows a single piece of advice beside a single button, or hides itself. showAdvice() sets the
 * text, the caption and advisesDeep_ together, and the click handler reads that flag when pressed
 * to choose which signal to emit, so the three have to change together.
 */
#include "gui/frame/search_guidance_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/search_advice_texts.h"

namespace salvage::gui {

SearchGuidanceBar::SearchGuidanceBar(QWidget* parent) : QWidget(parent) {
    setObjectName("searchGuidance");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    text_ = new QLabel;
    text_->setObjectName("searchGuidanceText");
    text_->setWordWrap(true);
    action_ = new QPushButton;
    action_->setObjectName("searchGuidanceAction");
    action_->setAutoDefault(false);
    row->addWidget(text_, 1);
    row->addWidget(action_);
    // A plain QWidget subclass does not paint a style sheet's background or border without this
    // attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#searchGuidance { background: #fff4c8; border: 1px solid #e0c060; }"));
    connect(action_, &QPushButton::clicked, this, [this] {
        if (advisesDeep_)
            emit deepSearchRequested();
        else
            emit partitionSearchRequested();
    });
    hide();
}

void SearchGuidanceBar::showAdvice(const std::optional<search::DeepAdvice>& deep,
                                   const std::optional<search::UncoveredData>& space) {
    // Deep advice wins: when both are given, the uncovered space is not mentioned.
    if (deep) {
        advisesDeep_ = true;
        text_->setText(QString::fromStdString(app::deepAdviceLine(deep->reason)));
        action_->setText(QString::fromLatin1(app::kStartDeepSearchButton));
    } else if (space) {
        advisesDeep_ = false;
        text_->setText(QString::fromStdString(app::uncoveredDataLine(*space)));
        action_->setText(QString::fromLatin1(app::kSearchMorePartitionsButton));
    } else {
        clearAdvice();
        return;
    }
    show();
}

// The button keeps its last caption while hidden; showAdvice() replaces it before the bar is shown
// again.
void SearchGuidanceBar::clearAdvice() {
    advisesDeep_ = false;
    text_->clear();
    hide();
}

}  // namespace salvage::gui
