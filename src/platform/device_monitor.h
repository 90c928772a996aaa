#pragma once
// Arrivals and removals of block devices, as the system's device manager
// announces them (libudev monitor on the "block" subsystem). The monitor
// only hands out events; who listens decides what an arrival means.

#include <optional>
#include <string>

struct udev;
struct udev_monitor;

namespace salvage::platform {

struct DeviceEvent {
    std::string action;   // "add", "remove", "change", ...
    std::string devnode;  // "/dev/sdb"; empty when the device has none
    std::string devtype;  // "disk" or "partition"
};

// A source of device events behind a file descriptor that becomes readable
// when an event waits.
class DeviceEventSource {
public:
    virtual ~DeviceEventSource() = default;
    // -1 when the source could not be set up; error() says why.
    virtual int fd() const = 0;
    // The next waiting event, or nullopt at once when none waits.
    virtual std::optional<DeviceEvent> receive() = 0;
    virtual const std::string& error() const = 0;
};

class DeviceMonitor : public DeviceEventSource {
public:
    // Never throws: when the monitor cannot be set up, fd() is -1 and
    // error() reads "Can't register device notification: " with the reason.
    DeviceMonitor();
    ~DeviceMonitor() override;
    DeviceMonitor(const DeviceMonitor&) = delete;
    DeviceMonitor& operator=(const DeviceMonitor&) = delete;

    int fd() const override { return fd_; }
    std::optional<DeviceEvent> receive() override;
    const std::string& error() const override { return error_; }

private:
    std::optional<std::string> setUp();  // the reason when it fails
    void fail(const std::string& reason);

    ::udev* udev_ = nullptr;
    ::udev_monitor* monitor_ = nullptr;
    int fd_ = -1;
    std::string error_;
};

}  // namespace salvage::platform
