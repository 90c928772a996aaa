#pragma once
// Hands a file or folder to the desktop's opener (xdg-open), as the shell's
// "open" does.

#include <string>

namespace salvage::platform {

struct ShellOpenResult {
    bool opened = false;
    std::string message;  // "Does not exist." when the path is missing
};

// Opens `path` with `opener` (default "xdg-open") and waits for the opener to
// answer. When it cannot open a file (no program for the type), the file's
// containing folder is opened instead.
ShellOpenResult openInShell(const std::string& path, const std::string& opener = "xdg-open");

}  // namespace salvage::platform
