#pragma once
// The mode dialog of "Search More Partitions": the quick standard search or
// the thorough advanced one.
//
// exec() returns kContinue (1) with the chosen mode code stored, or kCancel
// (2) for "Cancel" or a closed window, leaving the code at 0. The code is
// set to 0 as the dialog opens. A third, hidden "Standard Mode" button
// stands for the cylinder scan, which the user never chooses here.

#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;
class QRadioButton;

namespace salvage::gui {

class CSmpSel : public QDialog {
    Q_OBJECT
public:
    static constexpr int kContinue = 1;
    static constexpr int kCancel = 2;

    static const char* const kTitle;
    static const char* const kExplanation;

    // `searchModeCode` receives 5, 10 or 15 on Continue.
    explicit CSmpSel(std::uint32_t& searchModeCode, QWidget* parent = nullptr);

    QRadioButton* standardButton() const { return standard_; }
    QRadioButton* advancedButton() const { return advanced_; }
    QRadioButton* hiddenStandardButton() const { return hiddenStandard_; }
    QPushButton* continueButton() const { return continue_; }
    QPushButton* cancelButton() const { return cancel_; }

    // The close box counts as Cancel.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::uint32_t& code_;
    QRadioButton* standard_ = nullptr;
    QRadioButton* advanced_ = nullptr;
    QRadioButton* hiddenStandard_ = nullptr;
    QPushButton* continue_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace salvage::gui
