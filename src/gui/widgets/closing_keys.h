#pragma once
// Escape, Enter and Control+Break would end a dialog or a window; the
// program's windows close only through their own buttons and close box.

#include <QKeyEvent>

namespace salvage::gui {

inline bool isClosingKey(const QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Pause:   // Control+Break
        case Qt::Key_Cancel:  // Break on some keyboards
            return true;
        default:
            return false;
    }
}

}  // namespace salvage::gui
