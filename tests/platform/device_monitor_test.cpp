#include "platform/device_monitor.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>

namespace salvage::platform {
namespace {

// No device is plugged in during the test: the monitor either comes up with
// a descriptor and nothing to read, or fails with its message.
TEST(DeviceMonitor, ComesUpOrFailsCleanlyAndNeverWaitsForAnEvent) {
    DeviceMonitor monitor;
    if (monitor.fd() < 0) {
        EXPECT_EQ(monitor.error().rfind("Can't register device notification: ", 0), 0u) << monitor.error();
        EXPECT_GT(monitor.error().size(), std::string("Can't register device notification: ").size());
        EXPECT_EQ(monitor.receive(), std::nullopt);
        return;
    }
    EXPECT_TRUE(monitor.error().empty());
    pollfd watch{monitor.fd(), POLLIN, 0};
    EXPECT_GE(::poll(&watch, 1, 0), 0);

    // Whatever the machine announces meanwhile is drained; then receive
    // answers "nothing" at once instead of waiting.
    const auto start = std::chrono::steady_clock::now();
    int events = 0;
    while (monitor.receive() && events < 1000) ++events;
    EXPECT_EQ(monitor.receive(), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(DeviceMonitor, TwoMonitorsLiveSideBySide) {
    DeviceMonitor first;
    DeviceMonitor second;
    if (first.fd() >= 0 && second.fd() >= 0) {
        EXPECT_NE(first.fd(), second.fd());
    }
    EXPECT_EQ(first.fd() < 0, !first.error().empty());
    EXPECT_EQ(second.fd() < 0, !second.error().empty());
}

}  // namespace
}  // namespace salvage::platform
