#include "common/file_system_kind.h"

namespace salvage {

FileSystemKind fileSystemKind(std::string_view name) {
    if (name == "FAT16") return FileSystemKind::Fat16;
    if (name == "FAT32") return FileSystemKind::Fat32;
    if (name == "exFAT") return FileSystemKind::Exfat;
    if (name == "NTFS") return FileSystemKind::Ntfs;
    return FileSystemKind::Unknown;
}

std::string_view fileSystemName(FileSystemKind kind) {
    switch (kind) {
        case FileSystemKind::Fat16:
            return "FAT16";
        case FileSystemKind::Fat32:
            return "FAT32";
        case FileSystemKind::Exfat:
            return "exFAT";
        case FileSystemKind::Ntfs:
            return "NTFS";
        case FileSystemKind::Unknown:
            break;
    }
    return {};
}

bool isFat(FileSystemKind kind) { return kind == FileSystemKind::Fat16 || kind == FileSystemKind::Fat32; }

bool isFatName(std::string_view name) { return isFat(fileSystemKind(name)); }

bool isSearchableName(std::string_view name) { return fileSystemKind(name) != FileSystemKind::Unknown; }

}  // namespace salvage
