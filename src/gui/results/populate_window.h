#pragma once
// The small wait window shown while the file list is filled: a moving bar,
// three dots lit in turn every half second, and Cancel. Escape, Enter
// elsewhere and Ctrl+Break do not close it; only Cancel does.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace salvage::gui {

class PopulateWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDotTickMs = 500;

    explicit PopulateWindow(QWidget* parent = nullptr);

    // Shows the window centred over its parent and starts the bar and dots.
    void start();
    // Hides it and stops the bar and dots.
    void finish();

    QPushButton* cancelButton() const { return cancel_; }
    // Which of the three dots is lit: 0, 1 or 2.
    int litDot() const { return (ticks_ / 2) % 3; }
    // One tick of the dot timer.
    void tick();

signals:
    void cancelRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showDots();

    QProgressBar* bar_ = nullptr;
    QLabel* dots_[3] = {};
    QPushButton* cancel_ = nullptr;
    QTimer* timer_ = nullptr;
    int ticks_ = 0;
};

}  // namespace salvage::gui
