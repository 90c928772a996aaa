/*
 * Shows a prompt request as a modal Qt message box and turns the button that ended it into the
 * program's own answer. ask() builds the box on its stack, lists it in open_ and blocks in exec(),
 * whose event loop keeps the program running, so another ask() or a withdraw() can arrive
 * meanwhile. withdraw() ends the listed boxes by their text, and the waiting ask() then returns
 * the preselected answer.
 */
#include "qt_prompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

namespace salvage::gui {

using app::PromptAnswer;
using app::PromptButtons;

namespace {

QMessageBox::StandardButton toButton(PromptAnswer a) {
    switch (a) {
        case PromptAnswer::Yes:
            return QMessageBox::Yes;
        case PromptAnswer::No:
            return QMessageBox::No;
        case PromptAnswer::Cancel:
            return QMessageBox::Cancel;
        case PromptAnswer::Retry:
            return QMessageBox::Retry;
        case PromptAnswer::Ok:
            break;
    }
    return QMessageBox::Ok;
}

// exec() hands back a plain int. A value outside the five known buttons becomes the fallback,
// which ask() sets to the default answer.
PromptAnswer fromButton(int b, PromptAnswer fallback) {
    switch (b) {
        case QMessageBox::Yes:
            return PromptAnswer::Yes;
        case QMessageBox::No:
            return PromptAnswer::No;
        case QMessageBox::Cancel:
            return PromptAnswer::Cancel;
        case QMessageBox::Retry:
            return PromptAnswer::Retry;
        case QMessageBox::Ok:
            return PromptAnswer::Ok;
        default:
            return fallback;
    }
}

}  // namespace

PromptAnswer QtPrompt::ask(const app::PromptRequest& r) {
    // parent_ turns null by itself when its widget is destroyed. A missing or hidden parent gives
    // way to the active window.
    QMessageBox box(r.icon == app::PromptIcon::Warning ? QMessageBox::Warning : QMessageBox::Information,
                    QString::fromStdString(r.caption), QString::fromStdString(r.text), QMessageBox::NoButton,
                    parent_ && parent_->isVisible() ? parent_.data() : QApplication::activeWindow());
    switch (r.buttons) {
        case PromptButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case PromptButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case PromptButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        case PromptButtons::RetryCancel:
            box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
            break;
    }
    if (!r.detail.empty()) box.setInformativeText(QString::fromStdString(r.detail));
    // Own button texts, in the order of the standard buttons they replace.
    const QList<QMessageBox::StandardButton> order = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Retry,
                                                      QMessageBox::Ok, QMessageBox::Cancel};
    std::size_t next = 0;
    for (QMessageBox::StandardButton b : order) {
        if (next >= r.buttonTexts.size()) break;
        // A text is used up only when the box has that button. With YesNoCancel and two texts, Yes
        // takes the first, No the second, and Cancel keeps Qt's own.
        if (QAbstractButton* button = box.button(b)) button->setText(QString::fromStdString(r.buttonTexts[next++]));
    }
    box.setDefaultButton(toButton(r.defaultAnswer));
    // Closing the box counts as the preselected answer.
    box.setEscapeButton(toButton(r.defaultAnswer));
    // The entry points at a local box, so it has to be taken out again before ask() returns.
    open_.push_back({&box, r.text, toButton(r.defaultAnswer)});
    const int answer = box.exec();
    // Boxes nest: this one is the innermost still running.
    for (auto it = open_.begin(); it != open_.end(); ++it) {
        if (it->box == &box) {
            open_.erase(it);
            break;
        }
    }
    return fromButton(answer, r.defaultAnswer);
}

void QtPrompt::withdraw(const std::string& text) {
    // done() only ends the box's event loop. The entry is erased later in ask(), so open_ does not
    // change under this loop.
    for (const OpenBox& open : open_)
        if (open.box && open.text == text && open.box->isVisible()) open.box->done(open.answer);
}

}  // namespace salvage::gui
