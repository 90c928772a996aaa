/*
 * Lets the user pick a scan mode and writes its code straight into the caller's variable. The
 * constructor zeroes that variable and builds the buttons; Continue turns the checked radio button
 * into a code and ends with kContinue, while Cancel and reject() end with kCancel and leave the
 * zero. The closing keys are swallowed, so the result comes from a deliberate choice.
 */
#include "gui/frame/partition_mode_dialog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/partition_search_start.h"
#include "gui/widgets/closing_keys.h"

namespace salvage::gui {

const char* const CSmpSel::kTitle = "Please select the Search Mode to find lost partitions.";
const char* const CSmpSel::kExplanation =
    "The 'Standard Mode' is quick and searches the lost partitions in the drive on the basis of fundamental "
    "partition parameters.\n\nThe 'Advanced Mode' thoroughly scans even the omitted locations of  storage to find "
    "missing partitions.\n'Advanced Mode' search may be slower than 'Standard Mode' search but recovers missing "
    "partitions even in exceptional cases of data loss.";

// code_ is a reference to the caller's variable, which must outlive the dialog. It is cleared
// here, not in exec(), so a dialog that is built but never run also resets the code.
CSmpSel::CSmpSel(std::uint32_t& searchModeCode, QWidget* parent) : QDialog(parent), code_(searchModeCode) {
    setObjectName("CSmpSel");
    setWindowTitle("Search More Partition");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    code_ = 0;

    auto* title = new QLabel(kTitle, this);
    title->setObjectName("modeTitle");
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    auto* explanation = new QLabel(kExplanation, this);
    explanation->setObjectName("modeExplanation");
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);

    standard_ = new QRadioButton("Standard Mode", this);
    standard_->setObjectName("standardMode");
    advanced_ = new QRadioButton("Advanced Mode", this);
    advanced_->setObjectName("advancedMode");
    // It belongs to the same group as the visible buttons, so checking it from code clears them,
    // and the Continue handler then reads it like the others.
    hiddenStandard_ = new QRadioButton("Standard Mode", this);
    hiddenStandard_->setObjectName("cylinderMode");
    hiddenStandard_->hide();
    // One of the three at a time: a click selects its own and clears the others.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (QRadioButton* b : {standard_, advanced_, hiddenStandard_}) group->addButton(b);
    // With one button checked from the start, an exclusive group keeps exactly one checked, so
    // Continue has a choice to read even if the user clicks nothing.
    standard_->setChecked(true);

    continue_ = new QPushButton("Continue", this);
    continue_->setObjectName("continue");
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("cancel");
    // QDialog makes push buttons auto-default, and Enter would then press one of them; both
    // properties are switched off to prevent that.
    for (QPushButton* b : {continue_, cancel_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(continue_, &QPushButton::clicked, this, [this] {
        const auto mode =
            app::searchModeOfChoice(hiddenStandard_->isChecked(), advanced_->isChecked(), standard_->isChecked());
        // None leaves the code at 0 although the dialog still ends with kContinue.
        if (mode != search::partitions::PartitionScanMode::None) code_ = static_cast<std::uint32_t>(mode);
        done(kContinue);
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { done(kCancel); });

    auto* modes = new QVBoxLayout;
    modes->addWidget(standard_);
    modes->addWidget(advanced_);
    modes->addWidget(hiddenStandard_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(continue_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(explanation);
    layout->addLayout(modes);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // About the size it was drawn at (330 × 177 dialog units), well inside a
    // 1024 × 600 display.
    setMinimumWidth(500);
    setMaximumWidth(900);
}

// QDialog itself would turn Escape into reject(), so the closing keys are stopped before they
// reach it. Other keys take the normal path.
void CSmpSel::keyPressEvent(QKeyEvent* event) {
    // Only Continue, Cancel and the close box end the dialog.
    if (isClosingKey(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// QDialog::reject() would return 0, which is neither of this dialog's results. Qt also routes the
// close box through here, so it gives 2 as well.
void CSmpSel::reject() { done(kCancel); }

}  // namespace salvage::gui
