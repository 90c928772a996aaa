#pragma once
// The few operations on names in a destination that a save needs besides
// writing files (platform/output_file.h): what is at a name, making and
// removing folders, removing and moving files. None of them follows a link
// at the last component unless it says so. Errors are errno values, as for
// OutputFile.

#include <cstdint>
#include <string>

namespace salvage::platform {

enum class EntryKind : std::uint8_t {
    None,    // nothing at the name
    File,    // a regular file
    Folder,  // a folder
    Other,   // a link (also one to a file or folder), a device, a pipe, ...
};

struct PathEntry {
    EntryKind kind = EntryKind::None;
    std::uint64_t size = 0;  // bytes, for a file
};

// What is at `path`; a link is Other, whatever it points at. A name that
// cannot be looked at (too long, no permission on a folder above) is None:
// making a file there fails with the reason.
PathEntry entryAt(const std::string& path);
// True when `path` is a folder or a link to one.
bool isFolder(const std::string& path);

// Makes the one folder `path` (its parent must exist): 0, or the error
// (EEXIST when something is at the name).
int makeFolder(const std::string& path, std::uint32_t permissions = 0777);
// Removes the empty folder `path`: 0 or the error.
int removeFolder(const std::string& path);
// Removes the file or link at `path`, never what a link points at: 0 or the
// error (ENOENT when nothing is there, EISDIR or EPERM for a folder).
int removeFile(const std::string& path);
// Moves the file at `from` to `to` unless something is at `to`: 0, or the
// error (EEXIST when `to` is taken).
int renameWithoutReplacing(const std::string& from, const std::string& to);

}  // namespace salvage::platform
