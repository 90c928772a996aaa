/*
 * Checks which device events reach the GUI as a signal, without real hardware. A pipe stands in
 * for the system's event source: announce() writes lines into one end, the notifier gets them back
 * through receive(), and a signal spy counts what comes out. A second source with no descriptor
 * covers the set-up failure.
 */
#include "gui/drives/device_notifier.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>

namespace salvage::gui {
namespace {

// Events written into a pipe as "action devnode\n" lines.
class PipeSource : public platform::DeviceEventSource {
public:
    PipeSource() {
        if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
    }
    ~PipeSource() override {
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    int fd() const override { return fds_[0]; }
    const std::string& error() const override { return error_; }
    std::optional<platform::DeviceEvent> receive() override {
        std::string line;
        char c;
        // The pipe is non-blocking, so reading it when drained fails at once instead of hanging;
        // the loop then ends and nullopt says that no event is left.
        while (::read(fds_[0], &c, 1) == 1) {
            if (c == '\n') {
                // For "add /dev/sdb1" the space is at 3, giving the action "add" and the node
                // "/dev/sdb1".
                const auto space = line.find(' ');
                return platform::DeviceEvent{line.substr(0, space), line.substr(space + 1), "disk"};
            }
            line += c;
        }
        return std::nullopt;
    }
    void announce(const std::string& lines) {
        ASSERT_EQ(::write(fds_[1], lines.data(), lines.size()), ssize_t(lines.size()));
    }

private:
    int fds_[2];
    std::string error_;
};

// A source that could not be set up.
class BrokenSource : public platform::DeviceEventSource {
public:
    int fd() const override { return -1; }
    const std::string& error() const override { return error_; }
    std::optional<platform::DeviceEvent> receive() override { return std::nullopt; }

private:
    std::string error_ = "Can't register device notification: Permission denied";
};

TEST(DeviceNotifier, OnlyArrivalsAreSignalled) {
    auto owned = std::make_unique<PipeSource>();
    // Taken before the move below, which leaves owned empty; the test still needs the source to
    // write to.
    PipeSource* source = owned.get();
    ASSERT_GE(source->fd(), 0);
    DeviceNotifier notifier(std::move(owned));
    ASSERT_TRUE(notifier.isActive());
    QSignalSpy arrived(&notifier, &DeviceNotifier::deviceArrived);

    source->announce("remove /dev/sdb\nchange /dev/sdc\n");
    QTest::qWait(100);
    EXPECT_EQ(arrived.count(), 0);

    source->announce("add /dev/sdb\nadd /dev/sdb1\n");  // one wake-up, one signal
    EXPECT_TRUE(arrived.wait(1000));
    // wait() returns at the first signal, so this pause gives a wrongly sent second one time to be
    // counted.
    QTest::qWait(50);
    EXPECT_EQ(arrived.count(), 1);

    source->announce("add /dev/sdd\n");
    EXPECT_TRUE(arrived.wait(1000));
    EXPECT_EQ(arrived.count(), 2);
}

TEST(DeviceNotifier, ASourceThatFailedLeavesItInactiveWithTheReason) {
    DeviceNotifier notifier(std::make_unique<BrokenSource>());
    EXPECT_FALSE(notifier.isActive());
    EXPECT_EQ(notifier.error(), "Can't register device notification: Permission denied");
}

}  // namespace
}  // namespace salvage::gui
