/*
 * Recognises the device names that Windows reserves and rewrites names it would refuse or alter.
 * windowsSafeName() tests the whole name first, then replaces characters one for one. The result
 * is therefore at most one byte longer than the input.
 */
#include "save/windows_name.h"

#include <array>
#include <cctype>

namespace salvage::save {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter because toupper() is undefined for negative values, which bytes above 127
    // can be where char is signed.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

bool isWindowsDeviceName(std::string_view name) {
    // Only the part before the first dot counts, less its trailing spaces: "con .tar.gz" gives
    // "con", a device name.
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
    for (auto device : kPlain)
        if (equalsIgnoringCase(stem, device)) return true;
    if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9')
        return equalsIgnoringCase(stem.substr(0, 3), "COM") || equalsIgnoringCase(stem.substr(0, 3), "LPT");
    return false;
}

std::string windowsSafeName(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 1);
    // The prefix changes the stem, so "nul.txt" becomes "_nul.txt" and no longer matches a device.
    if (isWindowsDeviceName(name)) out.push_back('_');
    for (char c : name) {
        switch (c) {
            case '<': case '>': case ':': case '"': case '\\': case '|': case '?': case '*':
                out.push_back('_');
                break;
            default:
                out.push_back(c);
        }
    }
    // Windows drops dots and spaces at the end of a name, so the whole trailing run is replaced:
    // "a. ." becomes "a___".
    for (auto i = out.size(); i > 0 && (out[i - 1] == '.' || out[i - 1] == ' '); --i) out[i - 1] = '_';
    return out;
}

}  // namespace salvage::save
