#pragma once
// The window shown when a drive listing found no drive at all: advice,
// Retry, Cancel, and "Attach Disk Image..." for working on an image file.
//
// Shown modally by a search screen, exec() returns
//   QDialog::Accepted (1) when a Retry found drives: the screen selects its
//                         first disk and goes on;
//   QDialog::Rejected (0) on Cancel or a closed window: the screen ends.
// Escape does nothing.
//
// A Retry (the button, an attached image, or refresh() on a device arrival)
// is ignored while a listing or another Retry runs; it waits retryDelay()
// for the device to settle, then asks the drive lister whether there are
// drives now. Found: drivesFound() and the window closes with Accepted.
// Nothing: nothingFound() and the window stays.

#include <QDialog>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "app/prompt.h"

class QLabel;
class QPushButton;

namespace salvage::gui {

class NoDeviceWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRetryDelay{2000};

    NoDeviceWindow(app::AppContext& context, app::Prompt& prompt, QWidget* parent = nullptr);
    ~NoDeviceWindow() override;

    // Lists the drives again (the screen's listAllDrives) and answers whether
    // "Physical Drives" or "Logical Drives" now has a child. Without one, the
    // device registry is refreshed and asked whether it holds any disk.
    void setDriveLister(std::function<bool()> lister) { lister_ = std::move(lister); }
    // True while a drive listing runs elsewhere (listingInProgress).
    void setListingBusy(std::function<bool()> busy) { listingBusy_ = std::move(busy); }
    // Asks for the disk image to attach; nullopt when the user cancels.
    // The default is a file dialog.
    void setImageChooser(std::function<std::optional<std::string>(QWidget*)> chooser) { chooser_ = std::move(chooser); }
    void setRetryDelay(std::chrono::milliseconds delay) { retryDelay_ = delay; }
    std::chrono::milliseconds retryDelay() const { return retryDelay_; }

    bool retryRunning() const { return retryRunning_; }

    QPushButton* retryButton() const { return retry_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* attachButton() const { return attach_; }

public slots:
    // The Retry button.
    void retry();
    // A device arrived: the same as Retry while the window is visible,
    // nothing otherwise.
    void refresh();
    // "Attach Disk Image...": attaches the chosen file as a disk, then
    // retries at once (an image needs no time to settle).
    void attachImage();

signals:
    void drivesFound();
    void nothingFound();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void startRetry(std::chrono::milliseconds delay);
    void finishRetry();

    app::AppContext& context_;
    app::Prompt& prompt_;
    std::function<bool()> lister_;
    std::function<bool()> listingBusy_;
    std::function<std::optional<std::string>(QWidget*)> chooser_;
    std::chrono::milliseconds retryDelay_ = kRetryDelay;
    bool retryRunning_ = false;

    QPushButton* retry_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* attach_ = nullptr;
};

}  // namespace salvage::gui
