/*
 * Delivers block-device changes announced by udev as DeviceEvent values, one for each call to
 * receive(). The constructor runs setUp(), which returns a reason when a step fails; fail() then
 * stores the message and releases whatever was already made. fd_ is set only after every step has
 * succeeded, and receive() gives nothing without it.
 */
#include "platform/device_monitor.h"

#include <fcntl.h>
#include <libudev.h>

#include <cerrno>
#include <cstring>

namespace salvage::platform {

namespace {

std::string text(const char* s) { return s ? std::string(s) : std::string(); }

std::string lastError() {
    const int e = errno;
    return e ? std::strerror(e) : "the device manager did not answer";
}

}  // namespace

DeviceMonitor::DeviceMonitor() {
    if (auto reason = setUp()) fail(*reason);
}

std::optional<std::string> DeviceMonitor::setUp() {
    // Cleared first so that lastError() cannot report a stale errno from some earlier call.
    errno = 0;
    udev_ = udev_new();
    if (!udev_) return lastError();
    // "udev" events come after the device manager has set the node up, so a
    // listing that follows finds the device ready.
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_) return lastError();
    // The null devtype lets whole disks and partitions through alike.
    if (const int rc = udev_monitor_filter_add_match_subsystem_devtype(monitor_, "block", nullptr); rc < 0)
        return std::strerror(-rc);
    if (const int rc = udev_monitor_enable_receiving(monitor_); rc < 0) return std::strerror(-rc);
    const int fd = udev_monitor_get_fd(monitor_);
    if (fd < 0) return lastError();
    // receive() must never wait for an event.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || ((flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)) return lastError();
    fd_ = fd;
    return std::nullopt;
}

DeviceMonitor::~DeviceMonitor() {
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
}

void DeviceMonitor::fail(const std::string& reason) {
    error_ = "Can't register device notification: " + reason;
    // Both unref calls return null, so the members are cleared and the destructor does not release
    // them again.
    if (monitor_) monitor_ = udev_monitor_unref(monitor_);
    if (udev_) udev_ = udev_unref(udev_);
    fd_ = -1;
}

std::optional<DeviceEvent> DeviceMonitor::receive() {
    if (!monitor_ || fd_ < 0) return std::nullopt;
    udev_device* device = udev_monitor_receive_device(monitor_);
    if (!device) return std::nullopt;
    DeviceEvent event{text(udev_device_get_action(device)), text(udev_device_get_devnode(device)),
                      text(udev_device_get_devtype(device))};
    // text() has copied the strings, which belong to the device and go with it.
    udev_device_unref(device);
    return event;
}

}  // namespace salvage::platform
