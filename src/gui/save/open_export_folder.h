#pragma once
// The completion dialog of a save: "Recovered data has been saved
// successfully." (or, when the save did not complete, what was and was not
// written) with the choice to open the destination.

#include <QCheckBox>

#include "gui/save/guarded_dialog.h"

namespace salvage::gui {

class Open_Export_Folder : public GuardedDialog {
    Q_OBJECT
public:
    explicit Open_Export_Folder(const QString& text, QWidget* parent = nullptr);

    // OK with "Open Containing Folder" ticked; Cancel and the close box: no.
    bool openDestination() const { return result() == QDialog::Accepted && openBox_->isChecked(); }

private:
    QCheckBox* openBox_ = nullptr;
};

}  // namespace salvage::gui
