// The scanning-log file type on Windows: HKCU\Software\Classes (the user's
// own classes, never HKEY_CLASSES_ROOT, which needs administrator rights
// and changes every user's machine): ".<ext>" names the ProgID, whose
// shell\open\command runs the program with the file.
#include <windows.h>

#include "platform/log_association.h"
#include "platform/win32/wide_path.h"

namespace salvage::platform {

namespace {

// The extension's key holds this name as its value, and the other keys lie under it; the two have
// to match for the shell to find the command.
constexpr const wchar_t* kProgId = L"Salvage.ScanningLog";

// Writes the key's default value, creating the key and its missing parents or opening the one that
// exists, so registering again overwrites. Empty means success, otherwise the text says what
// failed.
std::optional<std::string> setValue(const std::wstring& key, const std::wstring& value) {
    const std::wstring full = L"Software\\Classes\\" + key;
    HKEY handle = nullptr;
    LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, full.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                       &handle, nullptr);
    if (status != ERROR_SUCCESS) return "cannot create HKCU\\" + win32::narrow(full) + ": " + win32::win32Message(status);
    // The size is in bytes and counts the closing null: "ab" takes 6.
    status = ::RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(handle);
    if (status != ERROR_SUCCESS) return "cannot write HKCU\\" + win32::narrow(full) + ": " + win32::win32Message(status);
    return std::nullopt;
}

}  // namespace

// Stops at the first failure; values written before it stay.
std::optional<std::string> registerLogAssociation(const std::string& programPath, const std::string& extension,
                                                  const std::string&, const std::string& displayName) {
    // The extension comes without its dot, which is added below; a backslash would split the key
    // into two levels.
    if (extension.empty() || extension.find_first_of("\\/. \"") != std::string::npos)
        return "invalid file extension: " + extension;
    // A quote inside the path would end the quoted part of the command early.
    if (programPath.find('"') != std::string::npos) return "invalid program path: " + programPath;
    const std::wstring program = win32::widen(programPath);
    const std::wstring progId = kProgId;
    if (auto failed = setValue(L"." + win32::widen(extension), progId)) return failed;
    if (auto failed = setValue(progId, win32::widen(kScanLogTypeText))) return failed;
    if (auto failed = setValue(progId + L"\\shell\\open", L"Open with " + win32::widen(displayName))) return failed;
    // The quotes keep paths with spaces whole, as in "C:\My Tools\app.exe" "%1", where the shell
    // puts the file for %1.
    if (auto failed = setValue(progId + L"\\shell\\open\\command", L"\"" + program + L"\" \"%1\"")) return failed;
    if (auto failed = setValue(progId + L"\\DefaultIcon", L"\"" + program + L"\",0")) return failed;
    return std::nullopt;
}

}  // namespace salvage::platform
