#pragma once
// The file systems the searches read, and the one table of their names: the
// name scan targets, logs and the command line carry ("FAT16", "FAT32",
// "exFAT", "NTFS"), the short forms a drive-tree label may hold, and the
// types the volume prober reports for them.

#include <string_view>

namespace salvage {

enum class FileSystemKind { Unknown, Fat16, Fat32, Exfat, Ntfs };

// The kind a name stands for; Unknown for any other text.
FileSystemKind fileSystemKind(std::string_view name);

// The name of a kind: "FAT16", "FAT32", "exFAT", "NTFS"; empty for Unknown.
std::string_view fileSystemName(FileSystemKind kind);

// The kind a free text names: one that holds a name ("Partition ( FAT32 )")
// or is exactly a short form ("FAT" is FAT16). The text is trimmed first;
// Unknown when it names none.
FileSystemKind fileSystemKindInText(std::string_view text);

// The kind of a volume the prober reports with `type` and `version` (vfat is
// FAT32 by its version "FAT32", FAT16 otherwise); Unknown for another type.
FileSystemKind probedFileSystemKind(std::string_view type, std::string_view version);

// One of the four names the searches can read.
bool isSearchableName(std::string_view name);

}  // namespace salvage
