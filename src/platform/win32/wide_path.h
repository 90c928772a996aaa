#pragma once
// The program's names are UTF-8; the system's are UTF-16. A path handed to
// the system goes through longPath(): an absolute path longer than MAX_PATH
// gets the "\\?\" prefix that lifts the limit (forward slashes become
// backslashes, since the system does not read them in such a path).

#include <string>

namespace salvage::platform::win32 {

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& utf16);
std::wstring longPath(const std::string& utf8);

// The errno value for a GetLastError() code: ENOENT, EEXIST, EACCES,
// ENOSPC, EIO, ... (EIO for what it does not know).
int errnoFromWin32(unsigned long code);
// The system's own one-line text for a GetLastError() code.
std::string win32Message(unsigned long code);

}  // namespace salvage::platform::win32
