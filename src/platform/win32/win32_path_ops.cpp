// The destination's name operations on Windows. A link (a symbolic link or
// junction: a reparse point) is Other and is never followed.
#include <windows.h>

#include <cerrno>

#include "platform/path_ops.h"
#include "platform/win32/wide_path.h"

namespace salvage::platform {

namespace {
int lastError() { return win32::errnoFromWin32(::GetLastError()); }
}  // namespace

PathEntry entryAt(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(win32::longPath(path).c_str(), GetFileExInfoStandard, &data)) return {};
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return {EntryKind::Other, 0};
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return {EntryKind::Folder, 0};
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return {EntryKind::Other, 0};
    return {EntryKind::File, (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow};
}

bool isFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(win32::longPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int makeFolder(const std::string& path, std::uint32_t) {
    return ::CreateDirectoryW(win32::longPath(path).c_str(), nullptr) ? 0 : lastError();
}

int removeFolder(const std::string& path) {
    return ::RemoveDirectoryW(win32::longPath(path).c_str()) ? 0 : lastError();
}

int removeFile(const std::string& path) {
    const std::wstring wide = win32::longPath(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastError();
    // A link to a folder is removed as a folder, which removes the link only.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return EISDIR;
        return ::RemoveDirectoryW(wide.c_str()) ? 0 : lastError();
    }
    return ::DeleteFileW(wide.c_str()) ? 0 : lastError();
}

int renameWithoutReplacing(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails on a taken name.
    return ::MoveFileExW(win32::longPath(from).c_str(), win32::longPath(to).c_str(), 0) ? 0 : lastError();
}

}  // namespace salvage::platform
