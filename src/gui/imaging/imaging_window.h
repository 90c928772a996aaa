#pragma once
// Create Disk Image: pick a device and an image file, copy the device into
// the image on a worker thread (the imaging engine, good areas first, with
// its map beside the image), watch the coloured map and the numbers, Stop
// and Resume; at the end "Attach this image" attaches the image as a disk
// and goes back to the mode selection. The decisions are app/imaging_screen's.

#include <QDialog>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "app/app_context.h"
#include "app/imaging_screen.h"
#include "app/imaging_status.h"
#include "app/prompt.h"
#include "imaging/image_session.h"
#include "imaging/rescue_progress.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace salvage::gui {

class RescueMapView;

class ImagingWindow : public QDialog {
    Q_OBJECT
public:
    ImagingWindow(app::AppContext& context, app::Prompt& prompt, QWidget* parent = nullptr);
    ~ImagingWindow() override;

    // Engine settings beyond the screen's (tests cut a run short with them).
    void setRescueOptions(const imaging::RescueOptions& options) { options_ = options; }

    app::ImagingScreenState state() const { return state_; }
    // The disk number the image was attached as; none before.
    std::optional<int> attachedDisk() const { return attachedDisk_; }
    // The image of the last run started.
    const std::string& imagePath() const { return imagePath_; }

    QComboBox* deviceField() const { return device_; }
    QLineEdit* imageField() const { return image_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* resumeButton() const { return resume_; }
    QPushButton* attachButton() const { return attach_; }
    RescueMapView* mapView() const { return map_; }
    QLabel* outcomeLabel() const { return outcome_; }

signals:
    // The run ended (finished, stopped or failed); state() says how.
    void runEnded();
    // "Attach this image": the image is disk `disk` now.
    void imageAttached(int disk);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void startRun();
    void stopRun();
    void attachImage();
    void chooseImageFile();
    void tick();
    void finishRun();
    void setState(app::ImagingScreenState state);
    void showProgress();
    // Stops a running job and waits for it (closing the window).
    void endWorker();

    app::AppContext& context_;
    app::Prompt& prompt_;
    imaging::RescueOptions options_;
    app::ImagingScreenState state_ = app::ImagingScreenState::Choosing;

    std::unique_ptr<imaging::ImageSession> session_;
    std::unique_ptr<imaging::RescueProgress> progress_;
    std::unique_ptr<app::ImagingStatusMeter> meter_;
    std::thread worker_;
    std::atomic<bool> workerDone_{false};
    imaging::RescueResult result_;
    std::string imagePath_;
    std::optional<int> attachedDisk_;

    QComboBox* device_ = nullptr;
    QLineEdit* image_ = nullptr;
    QPushButton* browse_ = nullptr;
    RescueMapView* map_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* numbers_ = nullptr;
    QLabel* outcome_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* resume_ = nullptr;
    QPushButton* attach_ = nullptr;
    QPushButton* close_ = nullptr;
    QTimer* timer_ = nullptr;
};

}  // namespace salvage::gui
