// The program's file (GetModuleFileNameW) and its temporary folder
// (GetTempPathW: already the user's own) on Windows.
#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/program_paths.h"
#include "platform/win32/wide_path.h"

namespace salvage::platform {

namespace {
std::size_t lastSeparator(std::string_view file) { return file.find_last_of("/\\"); }
}  // namespace

std::string programFile() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return win32::narrow(buffer.substr(0, n));
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string folderOfProgram(std::string_view file) {
    const auto separator = lastSeparator(file);
    if (separator == std::string_view::npos) return "/";
    if (separator == 0) return std::string(file.substr(0, 1));
    // "C:\salvage.exe" is in "C:\", not in the drive's current folder.
    if (separator == 2 && file[1] == ':') return std::string(file.substr(0, 3));
    return std::string(file.substr(0, separator));
}

std::string baseNameOfProgram(std::string_view file) {
    const auto separator = lastSeparator(file);
    std::string_view name = separator == std::string_view::npos ? file : file.substr(separator + 1);
    constexpr std::string_view kExe = ".exe";
    if (name.size() >= kExe.size()) {
        bool isExe = true;
        for (std::size_t i = 0; i < kExe.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(name[name.size() - kExe.size() + i])) != kExe[i])
                isExe = false;
        if (isExe) name.remove_suffix(kExe.size());
    }
    return std::string(name);
}

std::string privateTempFolder(Error* error) {
    wchar_t base[MAX_PATH + 1] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, base);
    if (n == 0 || n > MAX_PATH) {
        report(error, Error{ErrorKind::CannotOpen, kNoSector, "cannot find the temporary folder"});
        return {};
    }
    const std::string folder = win32::narrow(base) + "salvage";
    if (!::CreateDirectoryW(win32::longPath(folder).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        const int code = win32::errnoFromWin32(::GetLastError());
        report(error, Error{ErrorKind::CannotOpen, kNoSector,
                            "cannot create temporary folder " + folder + ": " + std::strerror(code), code});
        return {};
    }
    const DWORD attributes = ::GetFileAttributesW(win32::longPath(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        report(error, Error{ErrorKind::CannotOpen, kNoSector,
                            "temporary folder " + folder + " is not a private folder of this user"});
        return {};
    }
    return folder;
}

}  // namespace salvage::platform
