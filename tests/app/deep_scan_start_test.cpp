#include "app/deep_scan_start.h"

#include <gtest/gtest.h>

#include "app/messages.h"

namespace salvage::app {
namespace {

TEST(DeepFileSystemChoice, TheItemsTypeNamePicksTheListEntry) {
    const struct {
        const char* name;
        const char* choice;
    } cases[] = {
        {"FAT16", "FAT16"}, {"FAT", "FAT16"},     {"FAT32", "FAT32"},        {"FAT32 (LBA)", "FAT32"},
        {"NTFS", "NTFS"},   {"exFAT", "exFAT"},   {"EXFAT", "Unknown"},      {"FAT12", "Unknown"},
        {"", "Unknown"},    {"Linux", "Unknown"}, {"Hidden FAT16", "FAT16"},
    };
    for (const auto& c : cases) EXPECT_EQ(deepFileSystemChoice(c.name), c.choice) << c.name;
}

TEST(DeepRangeFromFields, TheFieldsGiveTheSweptSectorsOrTheRefusal) {
    const struct {
        const char* start;
        const char* end;
        std::uint64_t device;
        std::uint64_t first;
        std::uint64_t last;
        const char* refusal;
    } cases[] = {
        {"0", "81920", 81920, 0, 81920, ""},
        {" 2048 ", "75776", 81920, 2048, 75776, ""},
        // An end beyond the device is lowered to it.
        {"2048", "99999999", 81920, 2048, 81920, ""},
        {"500", "100", 81920, 500, 100, msg::EndBeforeStart},
        {"100", "100", 81920, 100, 100, msg::EndBeforeStart},
        {"90000", "99999", 81920, 90000, 81920, msg::EndBeforeStart},
        {"", "100", 81920, 0, 0, msg::EnterStartSector},
        {"-5", "100", 81920, 0, 0, msg::EnterStartSector},
        {"0", "x", 81920, 0, 0, msg::EndBeforeStart},
    };
    for (const auto& c : cases) {
        const DeepRange r = deepRangeFromFields(c.start, c.end, c.device);
        EXPECT_EQ(r.refusal, c.refusal) << c.start << ".." << c.end;
        if (r.refusal.empty()) {
            EXPECT_EQ(r.first, c.first) << c.start;
            EXPECT_EQ(r.end, c.last) << c.end;
        }
    }
}

TEST(DeepScanDescription, EachKindOfItemHasItsForm) {
    EXPECT_EQ(diskScanDescription("card.img — Disk Image File (Disk0 - 40.00 MB)", "FAT32"),
              "card.img — Disk Image File (Disk0 - 40.00 MB) as FAT32");
    // A logical drive names the file system only when it differs from the drive's own.
    EXPECT_EQ(logicalScanDescription("sdb1", "FAT32", "FAT32"), "sdb1");
    EXPECT_EQ(logicalScanDescription("sdb1", "NTFS", "FAT32"), "sdb1 as FAT32");
    EXPECT_EQ(partitionScanDescription(1, 2, "NTFS", "16.00 MB"), "Disk 1 ( Partition 2 / NTFS / 16.00 MB )");
    EXPECT_EQ(recognisedScanDescription("sdb1", "Recognised1", "FAT16", "20.00 MB"),
              "( Drive - sdb1 ) Recognised1 / FAT16 / 20.00 MB");
}

}  // namespace
}  // namespace salvage::app
