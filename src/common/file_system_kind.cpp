#include "common/file_system_kind.h"

#include <array>

namespace salvage {

namespace {

struct FileSystemNames {
    FileSystemKind kind;
    std::string_view name;
    // A label that is exactly this text names the kind too.
    std::string_view shortForm;
    // The prober's type, and the version it must report ("" any).
    std::string_view probedType;
    std::string_view probedVersion;
};

// One row per file system. Texts are tested in this order, so FAT16 (whose
// short form and prober type are the loosest) and FAT32 come first, FAT32's
// prober row before FAT16's catch-all.
constexpr std::array kNames{
    FileSystemNames{FileSystemKind::Fat16, "FAT16", "FAT", "vfat", ""},
    FileSystemNames{FileSystemKind::Fat32, "FAT32", "", "vfat", "FAT32"},
    FileSystemNames{FileSystemKind::Ntfs, "NTFS", "", "ntfs", ""},
    FileSystemNames{FileSystemKind::Exfat, "exFAT", "", "exfat", ""},
};

std::string_view trimmedText(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The older prober type of FAT volumes.
constexpr std::string_view kMsdosType = "msdos";

}  // namespace

FileSystemKind fileSystemKind(std::string_view name) {
    for (const auto& row : kNames)
        if (name == row.name) return row.kind;
    return FileSystemKind::Unknown;
}

std::string_view fileSystemName(FileSystemKind kind) {
    for (const auto& row : kNames)
        if (kind == row.kind) return row.name;
    return {};
}

FileSystemKind fileSystemKindInText(std::string_view text) {
    const std::string_view t = trimmedText(text);
    for (const auto& row : kNames)
        if (t.find(row.name) != std::string_view::npos || (!row.shortForm.empty() && t == row.shortForm))
            return row.kind;
    return FileSystemKind::Unknown;
}

FileSystemKind probedFileSystemKind(std::string_view type, std::string_view version) {
    if (type == kMsdosType) type = "vfat";
    FileSystemKind found = FileSystemKind::Unknown;
    for (const auto& row : kNames) {
        if (type != row.probedType) continue;
        if (row.probedVersion.empty()) {
            if (found == FileSystemKind::Unknown) found = row.kind;
        } else if (version == row.probedVersion) {
            return row.kind;
        }
    }
    return found;
}



bool isSearchableName(std::string_view name) { return fileSystemKind(name) != FileSystemKind::Unknown; }

}  // namespace salvage
