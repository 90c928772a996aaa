#pragma once
// Device notifications for the window thread: watches the block-device
// monitor and emits deviceArrived() when a device was added. Removals and
// other changes are read and dropped; only arrivals make the program look
// for drives again.

#include <QObject>
#include <memory>
#include <string>

#include "platform/device_monitor.h"

class QSocketNotifier;

namespace salvage::gui {

class DeviceNotifier : public QObject {
    Q_OBJECT
public:
    // Watches a platform::DeviceMonitor.
    explicit DeviceNotifier(QObject* parent = nullptr);
    // Watches the given source (tests hand in their own).
    explicit DeviceNotifier(std::unique_ptr<platform::DeviceEventSource> source, QObject* parent = nullptr);
    ~DeviceNotifier() override;

    // False when the monitor could not be set up; error() then holds
    // "Can't register device notification: " and the reason.
    bool isActive() const { return notifier_ != nullptr; }
    std::string error() const { return source_->error(); }

signals:
    // One or more devices were added since the last signal.
    void deviceArrived();

private:
    void readEvents();

    std::unique_ptr<platform::DeviceEventSource> source_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace salvage::gui
