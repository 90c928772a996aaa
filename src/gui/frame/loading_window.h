#pragma once
// The window shown from a mode command until the search screen has listed
// its drives: a text and a bar that a 80 ms timer moves on by one step.

#include <QDialog>
#include <QTimer>

class QProgressBar;

namespace salvage::gui {

class LoadingWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTickMs = 80;
    static constexpr int kFullAfterTicks = 100;

    explicit LoadingWindow(QWidget* parent = nullptr);

    // Shows the window centred on `over` (the screen when null), in front,
    // and starts the timer.
    void start(QWidget* over);
    // One tick: the bar moves by 2 and starts again from 0 past 100; after
    // 100 ticks it stays full.
    void tick();
    void stop();

    QProgressBar* bar() const { return bar_; }
    bool timerActive() const { return timer_.isActive(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QProgressBar* bar_ = nullptr;
    QTimer timer_;
    int ticks_ = 0;
    bool closing_ = false;
};

}  // namespace salvage::gui
