#include "gui/drives/device_notifier.h"

#include <QSocketNotifier>

namespace salvage::gui {

namespace {
// Events read per wake-up; what remains keeps the descriptor readable and
// is read on the next turn of the event loop.
constexpr int kEventsPerWakeUp = 64;
}  // namespace

DeviceNotifier::DeviceNotifier(QObject* parent) : DeviceNotifier(std::make_unique<platform::DeviceMonitor>(), parent) {}

DeviceNotifier::DeviceNotifier(std::unique_ptr<platform::DeviceEventSource> source, QObject* parent)
    : QObject(parent), source_(std::move(source)) {
    if (source_->fd() < 0) return;
    notifier_ = new QSocketNotifier(source_->fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &DeviceNotifier::readEvents);
}

DeviceNotifier::~DeviceNotifier() {
    // Stop watching before the source closes its descriptor.
    delete notifier_;
}

void DeviceNotifier::readEvents() {
    bool arrived = false;
    for (int i = 0; i < kEventsPerWakeUp; ++i) {
        const auto event = source_->receive();
        if (!event) break;
        if (event->action == "add") arrived = true;
    }
    if (arrived) emit deviceArrived();
}

}  // namespace salvage::gui
