#include "common/file_system_kind.h"

namespace salvage {

FileSystemKind fileSystemKind(std::string_view name) {
    if (name == "FAT16") return FileSystemKind::Fat16;
    if (name == "FAT32") return FileSystemKind::Fat32;
    if (name == "exFAT") return FileSystemKind::Exfat;
    if (name == "NTFS") return FileSystemKind::Ntfs;
    return FileSystemKind::Unknown;
}

bool isFatName(std::string_view name) {
    const FileSystemKind kind = fileSystemKind(name);
    return kind == FileSystemKind::Fat16 || kind == FileSystemKind::Fat32;
}

bool isSearchableName(std::string_view name) { return fileSystemKind(name) != FileSystemKind::Unknown; }

}  // namespace salvage
