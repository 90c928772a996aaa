#pragma once
// The file systems the searches read, by the names scan targets, logs and
// the command line carry ("FAT16", "FAT32", "exFAT", "NTFS").

#include <string_view>

namespace salvage {

enum class FileSystemKind { Unknown, Fat16, Fat32, Exfat, Ntfs };

// The kind a name stands for; Unknown for any other text.
FileSystemKind fileSystemKind(std::string_view name);

// The name of a kind: "FAT16", "FAT32", "exFAT", "NTFS"; empty for Unknown.
std::string_view fileSystemName(FileSystemKind kind);

// FAT16 or FAT32: directory entries, cluster chains and a FAT of their own.
bool isFat(FileSystemKind kind);
bool isFatName(std::string_view name);

// One of the four names the searches can read.
bool isSearchableName(std::string_view name);

}  // namespace salvage
