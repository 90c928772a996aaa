// The driver table: one driver per file system, found by kind and name, and
// a boot sector recognised as the partition listing recognises it.

#include "fs/driver.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "storage/boot_recognition.h"

namespace salvage::fs {
namespace {

using Sector = std::array<std::uint8_t, 512>;

Sector sectorWith(std::size_t offset, const char* text) {
    Sector s{};
    std::memcpy(s.data() + offset, text, std::strlen(text));
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

TEST(Drivers, OnePerFileSystemFoundByKindAndName) {
    for (FileSystemKind kind :
         {FileSystemKind::Fat16, FileSystemKind::Fat32, FileSystemKind::Exfat, FileSystemKind::Ntfs}) {
        const Driver* d = driverFor(kind);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->kind(), kind);
        EXPECT_EQ(driverNamed(d->name()), d);
    }
    EXPECT_EQ(driverFor(FileSystemKind::Unknown), nullptr);
    EXPECT_EQ(driverNamed("ext4"), nullptr);
    EXPECT_EQ(drivers().size(), 4u);
}

TEST(Drivers, ProbeAgreesWithThePartitionListing) {
    Sector both = sectorWith(82, "FAT32");  // a FAT32 label wins over a FAT16 one
    std::memcpy(both.data() + 54, "FAT16", 5);
    const struct {
        std::string what;
        Sector sector;
        FileSystemKind kind;
    } cases[] = {
        {"FAT32 label", sectorWith(82, "FAT32"), FileSystemKind::Fat32},
        {"FAT16 label", sectorWith(54, "FAT16"), FileSystemKind::Fat16},
        {"both labels", both, FileSystemKind::Fat32},
        {"NTFS name", sectorWith(3, "NTFS    "), FileSystemKind::Ntfs},
        {"exFAT name", sectorWith(3, "EXFAT   "), FileSystemKind::Exfat},
        {"no signature", sectorWith(3, "MSDOS5.0"), FileSystemKind::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Driver* d = probeDriver(c.sector);
        EXPECT_EQ(d ? d->kind() : FileSystemKind::Unknown, c.kind);
        EXPECT_EQ(d ? d->name() : std::string_view{}, storage::fileSystemOfFirstSector(c.sector));
    }
    EXPECT_EQ(probeDriver(ByteSpan{}), nullptr);  // a short read names nothing
}

}  // namespace
}  // namespace salvage::fs
