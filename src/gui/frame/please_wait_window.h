#pragma once
// "It may take a while, Please wait...": a small window in front of a
// screen while it rebuilds its drive list or stops a scan. It cannot be
// closed by the user.

#include <QDialog>

namespace salvage::gui {

class PleaseWaitWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kText = "It may take a while, Please wait...";
    explicit PleaseWaitWindow(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace salvage::gui
