#include "platform/privileged_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/posix_block_file.h"
#include "support/test_support.h"

namespace salvage::platform {
namespace {

// Installs a fake opener for one test and removes it again; records the
// paths it was asked for.
class FakeOpener {
public:
    explicit FakeOpener(std::function<PrivilegedOpenResult(const std::string&)> answer) {
        installPrivilegedOpener([this, answer = std::move(answer)](const std::string& path) {
            asked.push_back(path);
            return answer(path);
        });
    }
    ~FakeOpener() { installPrivilegedOpener({}); }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    std::vector<std::string> asked;
};

TEST(PrivilegedOpen, AskedOnlyWhenPermissionWasRefusedForABlockDevice) {
    struct Case {
        int code;
        bool blockDevice;
        bool asked;
    };
    const Case cases[] = {
        {EACCES, true, true}, {EPERM, true, true},    {ENOENT, true, false},
        {EIO, true, false},   {EACCES, false, false}, {EPERM, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(std::strerror(c.code)) + (c.blockDevice ? " on a block device" : " on a file"));
        FakeOpener fake([](const std::string&) { return PrivilegedOpenResult{-1, "Not authorized"}; });
        Error error;
        EXPECT_EQ(openWithPrivilege("/dev/sdz", c.code, c.blockDevice, &error), -1);
        EXPECT_EQ(fake.asked.size(), c.asked ? 1U : 0U);
        EXPECT_EQ(error.systemCode, c.code);
        if (!c.asked) {
            EXPECT_EQ(error.detail, std::strerror(c.code));
        }
    }
}

TEST(PrivilegedOpen, WithoutAnOpenerTheSystemsRefusalStands) {
    ASSERT_FALSE(hasPrivilegedOpener());
    Error error;
    EXPECT_EQ(openWithPrivilege("/dev/sdz", EACCES, true, &error), -1);
    EXPECT_EQ(error.detail, std::strerror(EACCES));
    EXPECT_TRUE(error.permissionDenied());
}

TEST(PrivilegedOpen, TheOpenersRefusalIsShownOnOneLine) {
    FakeOpener fake([](const std::string&) {
        return PrivilegedOpenResult{-1, "Not authorized to perform operation\n(the user dismissed the dialog)\n"};
    });
    Error error;
    EXPECT_EQ(openWithPrivilege("/dev/sdz", EACCES, true, &error), -1);
    ASSERT_EQ(fake.asked, std::vector<std::string>{"/dev/sdz"});
    EXPECT_EQ(error.detail, std::string(std::strerror(EACCES)) +
                                " (asking for access failed: Not authorized to perform operation (the user "
                                "dismissed the dialog))");
    EXPECT_EQ(error.detail.find('\n'), std::string::npos);
    EXPECT_TRUE(error.permissionDenied());
}

TEST(PrivilegedOpen, ReadsGoThroughTheGrantedDescriptor) {
    test::TempDir dir;
    const std::string image = dir.file("device.bin");
    std::vector<std::uint8_t> bytes(4096);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    test::writeFile(image, bytes);
    FakeOpener fake([&](const std::string&) { return PrivilegedOpenResult{::open(image.c_str(), O_RDONLY), {}}; });

    Error error;
    const int fd = openWithPrivilege("/dev/sdz", EPERM, true, &error);
    ASSERT_GE(fd, 0) << error.detail;
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    auto file = PosixBlockFile::fromDescriptor(fd, "/dev/sdz", &error);
    ASSERT_TRUE(file) << error.detail;
    EXPECT_EQ(file->path(), "/dev/sdz");
    EXPECT_EQ(file->size(), bytes.size());
    std::vector<std::uint8_t> read(512);
    const BlockRead got = file->readAt(1024, read.data(), read.size());
    ASSERT_FALSE(got.failed());
    ASSERT_EQ(got.bytes, 512u);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin() + 1024));
}

TEST(PrivilegedOpen, ADescriptorThatCouldWriteIsRefused) {
    test::TempDir dir;
    const std::string image = dir.file("device.bin");
    test::writeFile(image, std::vector<std::uint8_t>(1024, 0xAB));
    for (const int mode : {O_RDWR, O_WRONLY}) {
        SCOPED_TRACE(mode == O_RDWR ? "read-write" : "write-only");
        int handedOver = -1;
        FakeOpener fake([&](const std::string&) {
            handedOver = ::open(image.c_str(), mode);
            return PrivilegedOpenResult{handedOver, {}};
        });
        Error error;
        EXPECT_EQ(openWithPrivilege("/dev/sdz", EACCES, true, &error), -1);
        EXPECT_NE(error.detail.find("not read-only"), std::string::npos) << error.detail;
        ASSERT_GE(handedOver, 0);
        EXPECT_EQ(::fcntl(handedOver, F_GETFD), -1) << "the refused descriptor is closed";

        const int writable = ::open(image.c_str(), mode);
        ASSERT_GE(writable, 0);
        EXPECT_FALSE(PosixBlockFile::fromDescriptor(writable, image, &error));
        EXPECT_EQ(::fcntl(writable, F_GETFD), -1);
    }
}

TEST(PrivilegedOpen, UdisksObjectPathOfADeviceNode) {
    const std::pair<const char*, const char*> cases[] = {
        {"/dev/sda", "/org/freedesktop/UDisks2/block_devices/sda"},
        {"/dev/loop0", "/org/freedesktop/UDisks2/block_devices/loop0"},
        {"/dev/mmcblk0p1", "/org/freedesktop/UDisks2/block_devices/mmcblk0p1"},
        {"/dev/nvme0n1p2", "/org/freedesktop/UDisks2/block_devices/nvme0n1p2"},
        {"/dev/dm-0", "/org/freedesktop/UDisks2/block_devices/dm_2d0"},
        {"/dev/sd_x", "/org/freedesktop/UDisks2/block_devices/sd_5fx"},
        {"/dev/disk/by-id/usb-stick", ""},
        {"/dev/", ""},
        {"/tmp/disk.img", ""},
        {"sda", ""},
    };
    for (const auto& [device, object] : cases) EXPECT_EQ(udisksBlockObjectPath(device), object) << device;
}

}  // namespace
}  // namespace salvage::platform
