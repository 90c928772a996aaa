#pragma once
// The base of the save and open dialogs: Escape does nothing and Enter only
// presses the button that has the focus, so that a dialog closes only
// through its buttons (or its close box, which each dialog answers itself).

#include <QDialog>

class QAbstractButton;

namespace salvage::gui {

class GuardedDialog : public QDialog {
    Q_OBJECT
public:
    explicit GuardedDialog(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Buttons never act as the default button on Enter.
    static void noDefault(QAbstractButton* button);
};

}  // namespace salvage::gui
