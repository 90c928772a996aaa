#pragma once
// Looking at what a save wrote: the files under a folder, their hashes, and
// which path of an image's manifest a written path stands for.

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace salvage::gui::test {

inline std::string sha256Of(const std::string& path) {
    return salvage::test::runCommand("sha256sum " + salvage::test::shellQuote(path)).out.substr(0, 64);
}

// Files written under `root`, by path relative to it.
inline std::map<std::string, std::uint64_t> filesUnder(const std::filesystem::path& root) {
    std::map<std::string, std::uint64_t> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) out[std::filesystem::relative(entry.path(), root).string()] = entry.file_size();
    }
    return out;
}

inline std::string asciiUpper(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

// Whether a written path (relative) stands for a path of the manifest. The
// FAT reader gives a name without a long name in its 8.3 form, in upper
// case, and a deleted entry has lost its first letter to the deletion mark
// ("_" in its place); folders the same.
inline bool standsFor(const std::string& written, const std::string& original) {
    std::stringstream a(asciiUpper(written));
    std::stringstream b(asciiUpper(original));
    std::string left;
    std::string right;
    while (true) {
        const bool more = static_cast<bool>(std::getline(a, left, '/'));
        if (more != static_cast<bool>(std::getline(b, right, '/'))) return false;
        if (!more) return true;
        if (left == right) continue;
        if (left.size() != right.size() || left.empty() || left[0] != '_' || left.substr(1) != right.substr(1))
            return false;
    }
}

}  // namespace salvage::gui::test
