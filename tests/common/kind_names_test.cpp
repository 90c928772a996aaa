// The texts logs and the command line carry for file systems, selection
// kinds and search modes, and their way back.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/drive_item_kind.h"
#include "common/file_system_kind.h"
#include "common/search_mode.h"

namespace salvage {
namespace {

TEST(KindNames, FileSystemsByName) {
    const struct {
        FileSystemKind kind;
        std::string_view name;
    } cases[] = {{FileSystemKind::Fat16, "FAT16"},
                 {FileSystemKind::Fat32, "FAT32"},
                 {FileSystemKind::Exfat, "exFAT"},
                 {FileSystemKind::Ntfs, "NTFS"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(fileSystemName(c.kind), c.name);
        EXPECT_EQ(fileSystemKind(c.name), c.kind);
        EXPECT_TRUE(isSearchableName(c.name));
    }
    EXPECT_EQ(fileSystemName(FileSystemKind::Unknown), "");
    // Names are matched exactly: the listing's other texts are no kind.
    for (std::string_view other : {"", "Unknown", "FAT", "FAT12", "fat32", "EXFAT", "ntfs", "ext4", "FAT32 "}) {
        EXPECT_EQ(fileSystemKind(other), FileSystemKind::Unknown) << other;
        EXPECT_FALSE(isSearchableName(other)) << other;
    }
}

TEST(KindNames, FileSystemsInLabelsAndProberTypes) {
    const struct {
        std::string_view text;
        FileSystemKind kind;
    } labels[] = {{"Partition - 2 ( FAT32 )", FileSystemKind::Fat32},
                  {" FAT ", FileSystemKind::Fat16},
                  {"FAT16", FileSystemKind::Fat16},
                  {"NTFS", FileSystemKind::Ntfs},
                  {"exFAT", FileSystemKind::Exfat},
                  {"EXFAT", FileSystemKind::Unknown},  // the boot sector's spelling is no label
                  {"FATX", FileSystemKind::Unknown},
                  {"", FileSystemKind::Unknown}};
    for (const auto& c : labels) EXPECT_EQ(fileSystemKindInText(c.text), c.kind) << c.text;

    const struct {
        std::string_view type, version;
        FileSystemKind kind;
    } probed[] = {{"vfat", "FAT32", FileSystemKind::Fat32}, {"vfat", "FAT16", FileSystemKind::Fat16},
                  {"vfat", "FAT12", FileSystemKind::Fat16}, {"msdos", "FAT32", FileSystemKind::Fat32},
                  {"msdos", "", FileSystemKind::Fat16},     {"exfat", "", FileSystemKind::Exfat},
                  {"ntfs", "", FileSystemKind::Ntfs},       {"ext4", "1.0", FileSystemKind::Unknown},
                  {"", "", FileSystemKind::Unknown}};
    for (const auto& c : probed)
        EXPECT_EQ(probedFileSystemKind(c.type, c.version), c.kind) << c.type << " " << c.version;
}

TEST(KindNames, SelectionKindsByName) {
    const struct {
        DriveItemKind kind;
        std::string_view name;
    } cases[] = {{DriveItemKind::MyComputer, "My Computer"},
                 {DriveItemKind::PhysicalDrives, "Physical Drives"},
                 {DriveItemKind::LogicalDrives, "Logical Drives"},
                 {DriveItemKind::Disk, "Hard Disk"},
                 {DriveItemKind::Partition, "part"},
                 {DriveItemKind::LogicalDrive, "Logical"},
                 {DriveItemKind::Recognised, "Recognised"}};
    for (const auto& c : cases) {
        EXPECT_EQ(selectionKindName(c.kind), c.name);
        EXPECT_EQ(selectionKindFromName(c.name), c.kind) << c.name;
    }
    EXPECT_EQ(selectionKindName(DriveItemKind::None), "");
    for (std::string_view other : {"", "Part", "Partition", "logical", "Hard disk", "Recognised "})
        EXPECT_EQ(selectionKindFromName(other), DriveItemKind::None) << other;
}

TEST(KindNames, SearchModesByName) {
    const struct {
        SearchMode mode;
        std::string_view name;
    } cases[] = {{SearchMode::Basic, "Basic Search"},
                 {SearchMode::Deep, "Deep Search"},
                 {SearchMode::Photo, "Photo Search"},
                 {SearchMode::Video, "Video Search"}};
    for (const auto& c : cases) {
        EXPECT_EQ(searchModeName(c.mode), c.name);
        EXPECT_EQ(searchModeFromName(c.name), c.mode) << c.name;
    }
    EXPECT_EQ(searchModeName(SearchMode::None), "");
    for (std::string_view other : {"", "Basic", "basic search", "Signature Search"})
        EXPECT_EQ(searchModeFromName(other), SearchMode::None) << other;
}

}  // namespace
}  // namespace salvage
