/*
 * Builds a small modeless dialog around one fixed text and swallows the key presses and close
 * requests it receives, so it stays up until the code that showed it hides or deletes it.
 */
#include "please_wait_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace salvage::gui {

PleaseWaitWindow::PleaseWaitWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("pleaseWait");
    setWindowTitle(QStringLiteral("Message"));
    setModal(false);
    auto* text = new QLabel(QString::fromLatin1(kText));
    text->setObjectName("pleaseWaitText");
    text->setMargin(16);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
}

void PleaseWaitWindow::keyPressEvent(QKeyEvent* event) { event->accept(); }

void PleaseWaitWindow::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace salvage::gui
