/*
 * Converts names between UTF-8 and UTF-16, and Win32 error codes to errno values or text. Each
 * conversion asks the system twice: first without a buffer for the length, then to fill a string
 * of that size. longPath builds on widen, and win32Message on narrow. No state is kept between
 * calls.
 */
#include "platform/win32/wide_path.h"

#include <windows.h>

#include <cerrno>

namespace salvage::platform::win32 {

std::wstring widen(const std::string& utf8) {
    // The system call rejects a length of zero, so an empty name is answered here.
    if (utf8.empty()) return {};
    // With an explicit length no terminator is counted, so `n` is the exact size: the two bytes of
    // "é" give 1.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(const std::wstring& utf16) {
    if (utf16.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring longPath(const std::string& utf8) {
    std::wstring path = widen(utf8);
    // Short paths stay as they are, and so do those starting with two backslashes, which are
    // network paths or already carry the prefix.
    if (path.size() < MAX_PATH || path.rfind(L"\\\\", 0) == 0) return path;
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    // "C:/data/..." leaves here as "\\?\C:\data\...".
    if (path.size() > 2 && path[1] == L':' && path[2] == L'\\') return L"\\\\?\\" + path;
    if (!path.empty() && path[0] == L'\\') {
        // Rooted without a drive: on the current drive.
        wchar_t drive[MAX_PATH] = {};
        // With "D:\work" as the current directory, "\data\..." becomes "\\?\D:\data\...".
        if (::GetCurrentDirectoryW(MAX_PATH, drive) >= 2 && drive[1] == L':')
            return std::wstring(L"\\\\?\\") + drive[0] + L":" + path;
    }
    // A relative path gets no prefix, because the system does not resolve prefixed paths against
    // the current directory.
    return path;
}

int errnoFromWin32(unsigned long code) {
    switch (code) {
        case ERROR_SUCCESS:
            return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return ENOENT;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        // A file held open or locked by another process also ends up as EACCES, so callers cannot
        // tell it from missing rights.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_PRIVILEGE_NOT_HELD:
            return EPERM;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_NOT_READY:
        case ERROR_DEV_NOT_EXIST:
            return ENODEV;
        default:
            return EIO;  // ERROR_CRC, ERROR_SECTOR_NOT_FOUND, ERROR_IO_DEVICE, ...
    }
}

std::string win32Message(unsigned long code) {
    wchar_t* text = nullptr;
    // The system allocates the text and stores its address in `text`, hence the cast and the
    // LocalFree below. Inserts are ignored because no arguments are supplied for placeholders such
    // as %1.
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = n ? narrow(std::wstring(text, n)) : "system error " + std::to_string(code);
    if (text) ::LocalFree(text);
    // System messages end in a line break: "Access is denied.\r\n" becomes "Access is denied",
    // which fits inside a longer line.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    return message;
}

}  // namespace salvage::platform::win32
