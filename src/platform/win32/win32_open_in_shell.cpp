// The shell's "open" on Windows: ShellExecuteExW with the "open" verb. The
// shell answers at once whether a program takes the file; the program it
// starts runs on by itself.
#include <windows.h>
#include <shellapi.h>

#include <filesystem>

#include "platform/open_in_shell.h"
#include "platform/win32/wide_path.h"

namespace salvage::platform {

ShellOpenResult openInShell(const std::string& path, const std::string&, std::chrono::milliseconds) {
    ShellOpenResult result;
    std::error_code ec;
    // Checked first so that a missing file gets its own outcome. With the error code given,
    // exists() does not throw, and a path that cannot be examined counts as missing.
    if (!std::filesystem::exists(std::filesystem::path(win32::widen(path)), ec)) {
        result.message = "Does not exist.";
        result.outcome = ShellOpenOutcome::Missing;
        return result;
    }
    const std::wstring file = win32::widen(path);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // NOASYNC finishes the launch before the call returns, so the calling thread may end
    // afterwards; NO_UI leaves errors to the result instead of a dialog.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (::ShellExecuteExW(&info)) {
        result.opened = true;
        return result;
    }
    const DWORD code = ::GetLastError();
    result.outcome = code == ERROR_NO_ASSOCIATION ? ShellOpenOutcome::NoProgram : ShellOpenOutcome::NoOpener;
    result.message = win32::win32Message(code);
    return result;
}

bool programAvailable(const std::string& program) {
    wchar_t found[MAX_PATH] = {};
    // ".exe" is added only to a name without an extension. A path too long for the buffer returns
    // the size needed, which also counts as found.
    return ::SearchPathW(nullptr, win32::widen(program).c_str(), L".exe", MAX_PATH, found, nullptr) != 0;
}

std::string containingFolder(const std::string& path) {
    const auto separator = path.find_last_of("/\\");
    if (separator == std::string::npos) return ".";
    // A root keeps its separator: "C:\a.txt" gives "C:\", since "C:" alone means the drive's
    // current folder.
    if (separator == 0 || (separator == 2 && path[1] == ':')) return path.substr(0, separator + 1);
    return path.substr(0, separator);
}

}  // namespace salvage::platform
