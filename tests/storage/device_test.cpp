#include "storage/device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/device_registry.h"
#include "platform/posix/posix_block_file.h"
#include "storage/memory_device.h"
#include "storage/sector_reader.h"
#include "support/test_support.h"

namespace salvage::storage {
namespace {

using Status = ReadResult::Status;

// Three whole sectors and 100 bytes of a fourth, each byte telling its own
// offset (mod 251, so that no two neighbouring sectors look alike).
std::vector<std::uint8_t> patternBytes() {
    std::vector<std::uint8_t> bytes(3 * 512 + 100);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
    return bytes;
}

struct DeviceTest : ::testing::Test {
    platform::DeviceRegistry registry{"/nonexistent-sysfs", "/dev", false};
    test::TempDir dir;

    DevicePtr imageOf(const std::vector<std::uint8_t>& bytes, const std::string& name) {
        const std::string path = dir.file(name);
        test::writeFile(path, bytes);
        Error error;
        auto device = Device::open(registry, path, &error);
        EXPECT_TRUE(device) << error;
        return device;
    }
};

// The same reads on an image file and on the same bytes in memory: full
// inside, short across the end with the bytes that were there, short and
// empty past it.
TEST_F(DeviceTest, ReadsAreFullOrShortAtTheEndWithTheRightByteCount) {
    const auto bytes = patternBytes();
    const DevicePtr devices[] = {imageOf(bytes, "pattern.img"), MemoryDevice::make(bytes)};
    struct Case {
        std::uint64_t first;
        std::uint32_t count;
        Status status;
        std::size_t bytes;
    };
    const Case cases[] = {
        {0, 1, Status::Full, 512},         {1, 2, Status::Full, 1024},
        {2, 2, Status::Short, 512 + 100},                             // across the end, in the middle of sector 3
        {3, 1, Status::Short, 100},        {4, 1, Status::Short, 0},  // wholly past the end
        {1ull << 40, 1, Status::Short, 0},
    };
    for (const auto& device : devices) {
        ASSERT_TRUE(device);
        EXPECT_EQ(device->size(), bytes.size());
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << device->devicePath() << " sector " << c.first << " count " << c.count);
            std::vector<std::uint8_t> buf(c.count * 512, 0xEE);
            const ReadResult r = device->readSectors(c.first, c.count, buf.data());
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.bytes, c.bytes);
            EXPECT_TRUE(r.ok());
            for (std::size_t i = 0; i < buf.size(); ++i) {
                const std::uint64_t at = c.first * 512 + i;
                ASSERT_EQ(buf[i], i < c.bytes ? bytes[at] : 0xEE) << "byte " << i;
            }
        }
        // Byte reads: inside one sector, and across the end.
        std::vector<std::uint8_t> buf(300, 0xEE);
        ReadResult r = device->readBytes(700, buf.data(), 10);
        EXPECT_TRUE(r.full());
        EXPECT_EQ(buf[0], bytes[700]);
        r = device->readBytes(bytes.size() - 20, buf.data(), 300);
        EXPECT_EQ(r.status, Status::Short);
        EXPECT_EQ(r.bytes, 20u);
        EXPECT_TRUE(device->unreadable().empty());
    }
}

TEST_F(DeviceTest, AnImageHas512ByteSectorsAndItsFileSize) {
    const auto device = imageOf(std::vector<std::uint8_t>(5000, 1), "odd.img");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->sectorSize(), 512u);
    EXPECT_EQ(device->size(), 5000u);
    EXPECT_EQ(device->devicePath(), dir.file("odd.img"));
    EXPECT_EQ(device->filePath(), dir.file("odd.img"));

    Error error;
    EXPECT_FALSE(Device::open(registry, dir.file("missing.img"), &error));
    EXPECT_EQ(error.detail, "No such file or directory");
    EXPECT_EQ(error.systemCode, ENOENT);
    EXPECT_FALSE(Device::open(registry, physicalDrivePath(3), &error));
    EXPECT_EQ(error.detail, "no disk is known as " + physicalDrivePath(3));
    EXPECT_EQ(error.kind, ErrorKind::NotFound);
}

// The error of a failed read of the platform's file reaches the caller,
// and the units asked for are kept as unreadable.
TEST_F(DeviceTest, AFileReadFailureKeepsTheSystemsError) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);  // a pipe cannot be read at an offset
    ::close(fds[1]);
    Error error;
    auto file = platform::PosixBlockFile::fromDescriptor(fds[0], "pipe", &error);
    ASSERT_TRUE(file) << error.detail;
    const DevicePtr device = Device::fromHandle(std::move(file), "pipe");
    std::vector<std::uint8_t> buf(2 * 512);
    const ReadResult r = device->readSectors(6, 2, buf.data());
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.error, ESPIPE);
    EXPECT_EQ(device->unreadable().ranges(), (std::vector<UnreadableRange>{{6, 2}}));
}

// A read that touches a bad sector fails with the system's error, leaves the
// buffer alone, and the units it asked for are kept; neighbouring reads
// still work.
TEST_F(DeviceTest, FailedReadIsReportedAndItsRangeKept) {
    auto device = MemoryDevice::make(std::vector<std::uint8_t>(64 * 512, 0x5A), "\\\\.\\PhysicalDrive4");
    device->markUnreadable(10, 2);  // sectors 10 and 11
    std::vector<std::uint8_t> buf(8 * 512, 0xEE);

    ReadResult r = device->readSectors(8, 4, buf.data());
    EXPECT_TRUE(r.failed());
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, EIO);
    EXPECT_EQ(r.bytes, 0u);
    EXPECT_EQ(buf[0], 0xEE);

    EXPECT_TRUE(device->readSectors(12, 8, buf.data()).full());  // just after
    EXPECT_TRUE(device->readSectors(2, 8, buf.data()).full());   // ends just before
    EXPECT_EQ(buf[0], 0x5A);
    EXPECT_TRUE(device->readSectors(11, 1, buf.data()).failed());          // inside: already known
    EXPECT_TRUE(device->readBytes(12 * 512 - 1, buf.data(), 2).failed());  // last byte of 11, first of 12

    EXPECT_EQ(device->unreadable().ranges(), (std::vector<UnreadableRange>{{8, 5}}));
    EXPECT_EQ(device->unreadable().droppedCount(), 0u);
}

TEST_F(DeviceTest, TwoDevicesOpenAtOnceEachReadTheirOwnBytes) {
    const auto first = imageOf(std::vector<std::uint8_t>(4 * 512, 0x01), "first.img");
    const auto second = imageOf(std::vector<std::uint8_t>(2 * 512, 0x02), "second.img");
    ASSERT_TRUE(first && second);
    std::vector<std::uint8_t> buf(4 * 512, 0);
    for (int round = 0; round < 2; ++round) {
        ReadResult r = first->readSectors(0, 4, buf.data());
        EXPECT_TRUE(r.full());
        EXPECT_EQ(buf[3 * 512], 0x01);
        r = second->readSectors(0, 4, buf.data());
        EXPECT_EQ(r.status, Status::Short);
        EXPECT_EQ(r.bytes, 2u * 512);
        EXPECT_EQ(buf[0], 0x02);
        EXPECT_EQ(buf[3 * 512], 0x01);  // left from the first device's read
    }
}

// Workers reading at once: every read gets its own bytes and every failure
// is kept.
TEST_F(DeviceTest, ReadsFromManyThreadsKeepEveryFailure) {
    constexpr std::uint64_t kSectors = 4096;
    std::vector<std::uint8_t> bytes(kSectors * 512);
    for (std::uint64_t s = 0; s < kSectors; ++s)
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(s * 512), 512, static_cast<std::uint8_t>(s));
    auto device = MemoryDevice::make(std::move(bytes));
    for (std::uint64_t s = 0; s < kSectors; s += 64) device->markUnreadable(s, 1);

    std::vector<std::jthread> workers;
    std::atomic<int> wrong{0};
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            std::array<std::uint8_t, 512> sector{};
            for (std::uint64_t s = static_cast<std::uint64_t>(w); s < kSectors; s += 4) {
                const ReadResult r = device->readSectors(s, 1, sector.data());
                if (r.failed() != (s % 64 == 0) || (r.ok() && sector[0] != static_cast<std::uint8_t>(s))) ++wrong;
            }
        });
    }
    workers.clear();
    EXPECT_EQ(wrong.load(), 0);
    const auto ranges = device->unreadable().ranges();
    ASSERT_EQ(ranges.size(), kSectors / 64);
    for (std::size_t i = 0; i < ranges.size(); ++i) EXPECT_EQ(ranges[i], (UnreadableRange{i * 64, 1}));
}

TEST(UnreadableRanges, KeepsRangesSortedMergedAndBounded) {
    struct Case {
        const char* what;
        std::vector<UnreadableRange> added;
        std::vector<UnreadableRange> kept;
        std::uint64_t dropped;
    };
    const Case cases[] = {
        {"separate, out of order", {{20, 2}, {5, 1}}, {{5, 1}, {20, 2}}, 0},
        {"touching before and after", {{10, 2}, {8, 2}, {12, 3}}, {{8, 7}}, 0},
        {"overlapping", {{10, 5}, {12, 10}}, {{10, 12}}, 0},
        {"inside", {{10, 10}, {12, 2}}, {{10, 10}}, 0},
        {"bridging three", {{0, 1}, {4, 1}, {8, 1}, {1, 7}}, {{0, 9}}, 0},
        {"empty count", {{3, 0}}, {}, 0},
        {"at the top of the range", {{UINT64_MAX - 1, 5}}, {{UINT64_MAX - 1, 1}}, 0},
        {"beyond the limit", {{0, 1}, {10, 1}, {20, 1}, {30, 1}, {40, 1}}, {{0, 1}, {10, 1}, {20, 1}}, 2},
        {"full, but joining", {{0, 1}, {10, 1}, {20, 1}, {1, 2}, {21, 5}}, {{0, 3}, {10, 1}, {20, 6}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UnreadableRanges list(3);
        for (const auto& r : c.added) list.add(r.firstSector, r.count);
        EXPECT_EQ(list.ranges(), c.kept);
        EXPECT_EQ(list.droppedCount(), c.dropped);
    }
}

}  // namespace
}  // namespace salvage::storage

namespace salvage::storage {
namespace {

// The bad areas of an imaging map on the image made from it: listed before
// any read, and a read that touches one fails as it did on the disk, while
// the sectors around it read as before. Only devices of that image file get them.
TEST_F(DeviceTest, KnownUnreadableRangesOfAnImageFailTheirReads) {
    std::vector<std::uint8_t> bytes(32 * 512, 0x11);
    const std::string path = dir.file("imaged.img");
    test::writeFile(path, bytes);
    test::writeFile(dir.file("other.img"), bytes);
    const int number = registry.attachImage(path);
    const int other = registry.attachImage(dir.file("other.img"));
    ASSERT_GE(number, 0);
    SectorReader reader(registry);
    reader.setKnownUnreadable(*registry.resolve(physicalDrivePath(number)), {{20, 4}, {10, 1}});
    const DevicePtr device = reader.openDevice(physicalDrivePath(number));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->unreadable().ranges(), (std::vector<UnreadableRange>{{10, 1}, {20, 4}}));

    std::vector<std::uint8_t> buffer(8 * 512);
    struct Case {
        std::uint64_t first;
        std::uint32_t count;
        bool fails;
    };
    for (const Case c : {Case{0, 8, false}, Case{8, 2, false}, Case{8, 3, true}, Case{10, 1, true},
                         Case{11, 8, false}, Case{16, 8, true}, Case{23, 1, true}, Case{24, 8, false}}) {
        const ReadResult got = device->tryReadSectors(c.first, c.count, buffer.data());
        EXPECT_EQ(got.failed(), c.fails) << c.first << "+" << c.count;
        if (c.fails) {
            EXPECT_EQ(got.error, EIO);
        }
    }
    // The failed reads asked for more than the known ranges: those stay exact.
    EXPECT_EQ(device->unreadable().ranges(), (std::vector<UnreadableRange>{{10, 1}, {20, 4}}));
    const DevicePtr untouched = reader.openDevice(physicalDrivePath(other));
    ASSERT_TRUE(untouched);
    EXPECT_TRUE(untouched->unreadable().empty());
    EXPECT_TRUE(untouched->readSectors(10, 1, buffer.data()).full());
}

}  // namespace
}  // namespace salvage::storage
