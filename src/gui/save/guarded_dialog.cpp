/*
 * Filters the keys that would otherwise close a QDialog or press its default button, and lets the
 * rest through to the base class.
 */
#include "gui/save/guarded_dialog.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPushButton>

namespace salvage::gui {

GuardedDialog::GuardedDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

void GuardedDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Cancel:
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With no focused widget, or one that is not a button, Enter is swallowed without
            // effect.
            if (auto* button = qobject_cast<QAbstractButton*>(focusWidget())) button->click();
            event->accept();
            return;
        default:
            break;
    }
    if (event->matches(QKeySequence::Copy)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void GuardedDialog::noDefault(QAbstractButton* button) {
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        // Both flags are cleared, because an auto-default button becomes the default again when it
        // gets the focus.
        push->setAutoDefault(false);
        push->setDefault(false);
    }
}

}  // namespace salvage::gui
