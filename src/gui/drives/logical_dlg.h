#pragma once
// The question asked before a logical drive of a dynamic disk is scanned:
// scan the volume itself, or its area on the physical disk.
//
// exec() returns kLogicalScan (1) for "Perform Logical Scan", kPhysicalScan
// (2) for "Perform Physical Scan" and 0 for "Cancel" or a closed window.
// Escape does nothing.

#include <QDialog>
#include <string>
#include <string_view>

class QLabel;
class QPushButton;

namespace salvage::gui {

class CLogicalDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCancel = 0;
    static constexpr int kLogicalScan = 1;
    static constexpr int kPhysicalScan = 2;

    // `volumePath` is the selected volume ("/dev/sdb1", or "\\.\E:").
    explicit CLogicalDlg(std::string_view volumePath, QWidget* parent = nullptr);

    // "You have selected a Logical Partition ( <name> ) to recover data.",
    // the name being the drive letter and colon of a "\\.\E:" path, else the
    // volume's own name ("sdb1" of "/dev/sdb1").
    static std::string titleLine(std::string_view volumePath);
    static const char* const kExplanation;

    QPushButton* logicalButton() const { return logical_; }
    QPushButton* physicalButton() const { return physical_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* logical_ = nullptr;
    QPushButton* physical_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace salvage::gui
